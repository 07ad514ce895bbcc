/*
 * Fetches raw letters run by run into one vector, then turns them into parsed letters with index
 * words. The halves share nothing but that vector, so the caller can run them on different
 * threads.
 */
#include "core/sync/letter_download.hpp"

#include <algorithm>

#include "core/log/module_log.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/letters/letter_storing.hpp"

namespace vrk::sync {

namespace asio = boost::asio;

asio::awaitable<Result<std::vector<mail::imap::FetchedLetter>>> fetch_raw_letters(
    mail::ImapSession& session, std::vector<std::uint32_t> uids, mail::ImapPace pace) {
    std::vector<mail::imap::FetchedLetter> raw;
    raw.reserve(uids.size());
    auto take = [&raw](mail::imap::FetchedLetter&& letter) { raw.push_back(std::move(letter)); };
    // With runs of 50, 120 UIDs go out as 50, 50 and 20; an empty list sends nothing.
    for (std::size_t start = 0; start < uids.size(); start += mail::kFetchRunLetters) {
        // A view into `uids`, which this coroutine owns by value, so it stays valid across the
        // wait.
        const std::span<const std::uint32_t> run(
            uids.data() + start, std::min(mail::kFetchRunLetters, uids.size() - start));
        if (auto fetched = co_await mail::fetch_letter_run(session, run, take, pace); !fetched)
            co_return std::move(fetched).error();
    }
    co_return raw;
}

std::vector<mail::ParsedLetter> parse_raw_letters(std::span<mail::imap::FetchedLetter> raw) {
    std::vector<mail::ParsedLetter> letters;
    letters.reserve(raw.size());
    for (auto& fetched : raw) {
        auto letter = mail::parse_fetched_letter(fetched);
        // Released before the error check, so a refused letter frees its bytes too.
        fetched.body.reset();
        if (!letter) {
            log::module_logger("sync")->warn("пропускаю письмо: {}", letter.error().text());
            continue;
        }
        mail::split_index_words(*letter);
        letters.push_back(std::move(*letter));
    }
    return letters;
}

}  // namespace vrk::sync
