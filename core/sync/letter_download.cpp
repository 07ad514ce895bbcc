#include "core/sync/letter_download.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "core/log/module_log.hpp"
#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/imap/uid_set.hpp"
#include "core/sync/blocking_section.hpp"

namespace vrk::sync {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kFetchSeconds = 240;
// BODY.PEEK leaves the server's \Seen flag alone: downloading is not reading.
constexpr const char* kFetchItems = "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[]<0.196608>)";

asio::awaitable<Status> fetch_run(mail::ImapSession& session, std::string uid_set,
                                  std::vector<mail::imap::FetchedLetter>& into) {
    auto reply = co_await session.client().run(
        mail::imap::Command("UID FETCH").atom(std::move(uid_set)).atom(kFetchItems), {},
        [&into](mail::imap::Response&& response) {
            auto fetched = mail::imap::fetched_letter(std::move(response));
            // Flag news, or a letter expunged meanwhile.
            if (fetched && fetched->uid && fetched->body) into.push_back(std::move(*fetched));
        });
    if (!reply) co_return mail::imap_error_text(std::move(reply).failure());
    co_return Status{};
}

std::vector<mail::ParsedLetter> parse_all(std::vector<mail::imap::FetchedLetter>& raw) {
    std::vector<mail::ParsedLetter> letters;
    letters.reserve(raw.size());
    for (auto& fetched : raw) {
        const auto received = static_cast<std::int64_t>(fetched.body->size());
        const std::int64_t size =
            fetched.size ? static_cast<std::int64_t>(*fetched.size) : received;
        const std::int64_t internal_date =
            fetched.internal_date ? mail::imap::internal_date_seconds(*fetched.internal_date) : 0;
        auto letter = mail::parse_letter(*fetched.uid, *fetched.body, fetched.has_flag("\\Seen"),
                                         internal_date, size, received >= size);
        if (!letter) {
            log::module_logger("sync")->warn("пропускаю письмо: {}", letter.error().text());
            continue;
        }
        letters.push_back(std::move(*letter));
    }
    raw.clear();
    return letters;
}

}  // namespace

asio::awaitable<Result<std::vector<mail::ParsedLetter>>> download_letters(
    mail::ImapSession& session, std::vector<std::uint32_t> uids, asio::any_io_executor blocking,
    mail::ImapPace pace) {
    std::vector<mail::ParsedLetter> letters;
    letters.reserve(uids.size());
    for (std::size_t start = 0; start < uids.size(); start += mail::kFetchRunLetters) {
        const std::span<const std::uint32_t> run(
            uids.data() + start, std::min(mail::kFetchRunLetters, uids.size() - start));
        std::vector<mail::imap::FetchedLetter> raw;
        raw.reserve(run.size());
        auto fetched = co_await mail::timed_step("загрузка писем", kFetchSeconds,
                                                 fetch_run(session, mail::uid_set_string(run), raw),
                                                 pace.step);
        if (!fetched) co_return std::move(fetched).error();
        auto parsed = co_await in_blocking_section(blocking, [&raw] { return parse_all(raw); });
        std::move(parsed.begin(), parsed.end(), std::back_inserter(letters));
    }
    co_return letters;
}

}  // namespace vrk::sync
