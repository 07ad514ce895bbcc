#include "core/mail/imap/listing.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_set>

#include "core/log/module_log.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/uid_set.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kListingSeconds = 120;
constexpr std::uint64_t kFetchSeconds = 240;
// BODY.PEEK leaves the server's \Seen flag alone: downloading is not reading.
constexpr const char* kFetchItems = "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[]<0.196608>)";
static_assert(std::string_view(kFetchItems).find("<0.196608>") != std::string_view::npos &&
              kFetchedLetterBytes == 196608);

// How one letter's answer to that FETCH is read. A server may count the part
// asked for before turning the stored bare line feeds into CRLF, and so send up
// to twice the bytes; a longer body is not the part we asked for. The rest of
// the answer is a UID, flags, a date and a size: a line, not megabytes.
constexpr imap::ParserLimits kFetchBounds{.max_literal = 2 * kFetchedLetterBytes,
                                          .max_response = 2 * kFetchedLetterBytes + (1u << 20)};

asio::awaitable<Result<FolderUids>> select_and_search(ImapSession& session, std::string folder) {
    auto status = co_await select_folder(session, std::move(folder));
    if (!status) co_return std::move(status).error();
    FolderUids found{{}, status->uid_validity};
    if (status->exists == 0) co_return found;
    auto uids = co_await uid_search(session, imap::Command("UID SEARCH").atom("ALL"));
    if (!uids) co_return std::move(uids).error();
    found.uids = std::move(*uids);
    co_return found;
}

// Takes only the letters asked for, each once: a server that sends others (or
// the same one again and again) must not have them stored, nor fill memory.
asio::awaitable<Status> fetch_run(ImapSession& session, std::vector<std::uint32_t> run,
                                  std::function<void(imap::FetchedLetter&&)> take) {
    std::unordered_set<std::uint32_t> awaited(run.begin(), run.end());
    std::size_t unasked = 0;
    auto sink = [&take, &awaited, &unasked](imap::Response&& response) {
        auto fetched = imap::fetched_letter(std::move(response));
        // Flag news, or a letter expunged meanwhile.
        if (!fetched || !fetched->uid || !fetched->body) return;
        if (awaited.erase(*fetched->uid) == 0) {
            ++unasked;
            return;
        }
        take(std::move(*fetched));
    };
    auto reply = co_await session.client().run(
        imap::Command("UID FETCH").atom(uid_set_string(run)).atom(kFetchItems), {}, sink, kFetchBounds);
    if (unasked != 0)
        log::module_logger("imap")->warn("{}: сервер прислал письма, которых не просили ({}), пропускаю их",
                                         session.client().peer(), unasked);
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    co_return Status{};
}

}  // namespace

asio::awaitable<Result<FolderUids>> search_uids(ImapSession& session, std::string folder, ImapPace pace) {
    co_return co_await timed_step("список писем", kListingSeconds, select_and_search(session, std::move(folder)),
                                  pace.step);
}

asio::awaitable<Result<std::vector<ParsedLetter>>> fetch_batch(ImapSession& session, std::vector<std::uint32_t> uids,
                                                               ImapPace pace) {
    std::vector<ParsedLetter> letters;
    letters.reserve(uids.size());
    auto take = [&letters](imap::FetchedLetter&& fetched) {
        auto letter = parse_fetched_letter(fetched);
        if (!letter) {
            log::module_logger("imap")->warn("пропускаю письмо: {}", letter.error().text());
            return;
        }
        letters.push_back(std::move(*letter));
    };
    for (std::size_t start = 0; start < uids.size(); start += kFetchRunLetters) {
        const std::span<const std::uint32_t> run(uids.data() + start, std::min(kFetchRunLetters, uids.size() - start));
        if (auto fetched = co_await fetch_letter_run(session, run, take, pace); !fetched)
            co_return std::move(fetched).error();
    }
    co_return letters;
}

asio::awaitable<Status> fetch_letter_run(ImapSession& session, std::span<const std::uint32_t> run,
                                         std::function<void(imap::FetchedLetter&&)> take, ImapPace pace) {
    co_return co_await timed_step("загрузка писем", kFetchSeconds,
                                  fetch_run(session, {run.begin(), run.end()}, std::move(take)), pace.step);
}

Result<ParsedLetter> parse_fetched_letter(const imap::FetchedLetter& fetched) {
    const auto received = static_cast<std::int64_t>(fetched.body->size());
    const std::int64_t size = fetched.size ? static_cast<std::int64_t>(*fetched.size) : received;
    const std::int64_t internal_date = fetched.internal_date ? imap::internal_date_seconds(*fetched.internal_date) : 0;
    return parse_letter(*fetched.uid, *fetched.body, fetched.has_flag("\\Seen"), internal_date, size,
                        received >= size);
}

}  // namespace vrk::mail
