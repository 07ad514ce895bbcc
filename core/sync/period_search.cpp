#include "core/sync/period_search.hpp"

#include <array>
#include <cstdio>
#include <ctime>

#include "core/mail/imap/folder_commands.hpp"

namespace vrk::sync {

namespace asio = boost::asio;

namespace {

constexpr std::uint64_t kSearchSeconds = 120;
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string since_date(std::int64_t now_utc, std::uint32_t days) {
    const std::time_t cutoff =
        static_cast<std::time_t>(now_utc - static_cast<std::int64_t>(days) * kDaySeconds);
    std::tm tm{};
    ::gmtime_r(&cutoff, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%s-%04d", tm.tm_mday,
                  kMonths[static_cast<std::size_t>(tm.tm_mon)], tm.tm_year + 1900);
    return text;
}

asio::awaitable<Result<std::vector<std::uint32_t>>> search_period(mail::ImapSession& session,
                                                                  std::int64_t now_utc,
                                                                  std::uint32_t days,
                                                                  mail::ImapPace pace) {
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
