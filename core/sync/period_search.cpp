/*
 * Builds the two UID SEARCH commands and runs each through timed_step with the same 120-second
 * limit, so a silent server ends in an error rather than an endless wait.
 */
#include "core/sync/period_search.hpp"

#include "core/mail/imap/command.hpp"
#include "core/mail/imap/folder_commands.hpp"

namespace vrk::sync {

namespace asio = boost::asio;

namespace {

constexpr std::uint64_t kSearchSeconds = 120;
constexpr std::int64_t kDaySeconds = 86400;

}  // namespace

std::string since_date(std::int64_t now_utc, std::uint32_t days) {
    // For example, now_utc 172800 (3 January 1970) and one day give 86400, that is "02-Jan-1970".
    return mail::imap::search_date(now_utc - static_cast<std::int64_t>(days) * kDaySeconds);
}

asio::awaitable<Result<std::vector<std::uint32_t>>> search_period(mail::ImapSession& session,
                                                                  std::int64_t now_utc,
                                                                  std::uint32_t days,
                                                                  mail::ImapPace pace) {
    // SINCE compares calendar dates without the time of day, so letters from the whole of the
    // first day are found, including those sent before the current hour.
    co_return co_await mail::timed_step(
        "список писем за период", kSearchSeconds,
        mail::uid_search(
            session,
            mail::imap::Command("UID SEARCH").atom("SINCE").atom(since_date(now_utc, days))),
        pace.step);
}

asio::awaitable<Result<std::vector<std::uint32_t>>> search_seen(mail::ImapSession& session,
                                                                mail::ImapPace pace) {
    co_return co_await mail::timed_step(
        "отметки «прочитано»", kSearchSeconds,
        mail::uid_search(session, mail::imap::Command("UID SEARCH").atom("SEEN")), pace.step);
}

}  // namespace vrk::sync
