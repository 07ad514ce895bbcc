// Days are numbered as (Unix seconds + 10,800) / 86,400: the user's days at UTC+3.
// The top senders look seven days back from now, whatever the day window.
#include "core/mail/analysis/mail_activity.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "core/mail/contacts/bulk_sender.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Added before dividing, it makes a day begin at 21:00 UTC; subtracted after multiplying, it turns
// a day number back into the instant that day starts.
constexpr std::int64_t kOffsetSeconds = 10'800;
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kWeekSeconds = 604'800;
// Smaller than the 15 rows the sender query fetches, so rows rejected as automatic can be replaced
// by the next ones.
constexpr std::size_t kTopSenders = 5;

// Names of trackers and robots that do not pass for people even when their
// address does not give them away.
constexpr std::array<std::string_view, 7> kRobotNameWords = {
    "tracker", "календарь", "calendar", "jira", "notification", "corp regul", "no-reply",
};

// Plain division rounds toward zero and would put -1 second into day 0; here -1 / 86,400 gives -1,
// so instants before 1970 fall into the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The account ids as SQL literals, each quote doubled; the list is short and
// its length varies, so it is written into the statement.
std::string account_filter(const std::vector<std::string>& account_ids) {
    // No ids means no restriction: the empty string leaves the queries covering every account.
    if (account_ids.empty()) return {};
    // Begins with AND and uses the alias m, so it fits only after an existing WHERE condition of a
    // query that names messages m.
    std::string out = " AND m.account_id IN (";
    for (std::size_t i = 0; i < account_ids.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.push_back('\'');
        for (char c : account_ids[i]) {
            // The id O'x is written as 'O''x', so the quote stays part of the literal instead of
            // ending it.
            if (c == '\'') out.push_back('\'');
            out.push_back(c);
        }
        out.push_back('\'');
    }
    out.push_back(')');
    return out;
}

// Judges the shown name, which is the address when the sender has no name. The SQL filter has
// already tested the address itself.
bool looks_automatic(std::string_view shown) {
    const std::string lowered = text::to_lower(shown);
    if (is_bulk_sender(lowered)) return true;
    for (auto word : kRobotNameWords)
        if (lowered.find(word) != std::string::npos) return true;
    return false;
}

struct DayRow {
    std::int64_t day = 0;
    std::string role;
    std::int64_t count = 0;
};

}  // namespace

Result<MailActivity> mail_activity(store::Store& store, std::uint64_t days, const std::vector<std::string>& account_ids,
                                   std::int64_t now) {
    // Refused before the value is cast to a signed number and used to reserve memory.
    if (days > kMaxActivityDays)
        return CoreError::other("активность почты: окно длиннее " + std::to_string(kMaxActivityDays) + " дней");
    const std::string filter = account_filter(account_ids);
    const std::int64_t today = floor_div(now + kOffsetSeconds, kSecondsPerDay);
    // Today is included: one day gives first_day equal to today, and zero days gives tomorrow, so
    // the loop below adds nothing.
    const std::int64_t first_day = today - static_cast<std::int64_t>(days) + 1;

    MailActivity activity;
    activity.days.reserve(days);
    // Every day gets an entry with zero counts, so days without letters still appear. The entry
    // for day d stands at index d - first_day, which the counting below relies on.
    for (std::int64_t d = first_day; d <= today; ++d)
        activity.days.push_back({d * kSecondsPerDay - kOffsetSeconds, 0, 0});

    // Held to the end of the function, so both queries run under the same hold of the lock.
    auto conn = store.lock();
    // The SQL numbers days with the same offset as floor_div does above, and the two must stay in
    // step. A letter at 75,600 seconds (21:00 UTC) gives 86,400 / 86,400, day 1. The lower bound
    // is the first instant of first_day.
    VRK_TRY_ASSIGN(auto day_rows,
                   conn->query_rows("SELECT (m.date + ?2) / 86400 AS d, b.role, COUNT(*) FROM messages m JOIN "
                                    "mailboxes b ON b.id = m.mailbox_id WHERE m.date >= ?1 AND b.role IN ('inbox', "
                                    "'sent')" +
                                        filter + " GROUP BY d, b.role",
                                    {first_day * kSecondsPerDay - kOffsetSeconds, kOffsetSeconds},
                                    [](const store::Row& r) -> std::optional<DayRow> {
                                        // A row that cannot be read becomes an empty value and is
                                        // skipped later, rather than failing the whole query.
                                        try {
                                            return DayRow{r.integer(0), r.text(1), r.integer(2)};
                                        } catch (const store::RowError&) {
                                            return std::nullopt;
                                        }
                                    }));
    for (const auto& row : day_rows) {
        // Letters dated in the future fall after today and are not shown.
        if (!row || row->day < first_day || row->day > today) continue;
        // The range check above keeps the index inside the list. Counts are assigned, not added,
        // because the grouping yields one row per day and role; a role other than inbox can only
        // be sent.
        DayCount& day = activity.days[static_cast<std::size_t>(row->day - first_day)];
        (row->role == "inbox" ? day.received : day.sent) = row->count;
    }

    // Grouped by the lower-cased address, so different spellings of one address count together.
    VRK_TRY_ASSIGN(auto sender_rows,
                   conn->query_rows("SELECT CASE WHEN from_name != '' THEN from_name ELSE from_addr END, "
                                    "lower(from_addr), COUNT(*) c FROM messages m JOIN mailboxes b ON b.id = "
                                    "m.mailbox_id WHERE b.role = 'inbox' AND m.date >= ?1 AND NOT (lower(from_addr) "
                                    "LIKE '%noreply%' OR lower(from_addr) LIKE '%no-reply%' OR lower(from_addr) LIKE "
                                    "'%notif%')" +
                                        filter + " GROUP BY lower(from_addr) ORDER BY c DESC LIMIT 15",
                                    {now - kWeekSeconds}, [](const store::Row& r) -> std::optional<SenderCount> {
                                        try {
                                            return SenderCount{r.text(0), r.text(1), r.integer(2)};
                                        } catch (const store::RowError&) {
                                            return std::nullopt;
                                        }
                                    }));
    for (auto& row : sender_rows) {
        // Rows come by falling count, so skipping some keeps the rest in order.
        if (!row || looks_automatic(row->name)) continue;
        activity.senders.push_back(std::move(*row));
        if (activity.senders.size() == kTopSenders) break;
    }
    return activity;
}

std::string format_ddmmyyyy(std::int64_t instant) {
    // Beyond about ±12,000 years no date has four digits, and the calendar
    // arithmetic below is kept well inside its range.
    constexpr std::int64_t kFarInstant = 400'000'000'000;
    if (instant > kFarInstant || instant < -kFarInstant) return {};
    // Uses the same day numbering as the activity: instant 0 gives 01.01.1970, while 75,600
    // already gives 02.01.1970.
    const std::chrono::sys_days day{std::chrono::days{floor_div(instant + kOffsetSeconds, kSecondsPerDay)}};
    const std::chrono::year_month_day date{day};
    const int year = static_cast<int>(date.year());
    // Limits the year to four digits, so the text is ten characters and fits the buffer with its
    // terminator; other years give an empty string.
    if (!date.ok() || year < 0 || year > 9999) return {};
    char out[16];
    std::snprintf(out, sizeof out, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), year);
    return out;
}

}  // namespace vrk::mail
