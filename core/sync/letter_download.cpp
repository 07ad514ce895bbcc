#include "core/sync/letter_download.hpp"

#include <algorithm>
#include <span>

#include "core/log/module_log.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/letters/letter_storing.hpp"
#include "core/sync/blocking_section.hpp"

namespace vrk::sync {
namespace {

namespace asio = boost::asio;

std::vector<mail::ParsedLetter> parse_all(std::vector<mail::imap::FetchedLetter>& raw) {
    std::vector<mail::ParsedLetter> letters;
    letters.reserve(raw.size());
    for (const auto& fetched : raw) {
        auto letter = mail::parse_fetched_letter(fetched);
        if (!letter) {
            log::module_logger("sync")->warn("пропускаю письмо: {}", letter.error().text());
            continue;
        }
        mail::split_index_words(*letter);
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
        auto fetched = co_await mail::fetch_letter_run(
            session, run, [&raw](mail::imap::FetchedLetter&& letter) { raw.push_back(std::move(letter)); },
            pace);
        if (!fetched) co_return std::move(fetched).error();
        auto parsed = co_await in_blocking_section(blocking, [&raw] { return parse_all(raw); });
        std::move(parsed.begin(), parsed.end(), std::back_inserter(letters));
    }
    co_return letters;
}

}  // namespace vrk::sync
