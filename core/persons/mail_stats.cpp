/*
 * Works out a person's correspondence in one pass over the letters in date order, then adds four
 * separate counts. Each letter feeds the totals, the month chart and, when the direction changes,
 * the list of reply gaps that is averaged at the end. A statement that mentions addresses gets its
 * own Bound, where they come first as ?1…?n, so the helpers that write SQL can refer to them by
 * number; whatever else the statement needs is added behind them.
 */
#include "core/persons/mail_stats.hpp"

#include <chrono>
#include <optional>

#include "core/json/writer.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lists.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

// Months are counted on the Moscow calendar whatever the computer's zone.
constexpr std::int64_t kMoscowOffset = 10'800;
constexpr std::int64_t kDay = 86'400;
constexpr int kMonths = 12;
// An answer after two weeks or more is a new conversation, not a reply.
constexpr std::int64_t kLongestReply = 14 * kDay - 1;

// The start of the Moscow month holding `t`, as days since 1970-01-01.
std::int64_t month_start_day(std::int64_t t) {
    using namespace std::chrono;
    // Integer division rounds towards zero, so moments before 1970 need their own branch to round
    // down: a shifted time of -1 gives (-1 - 86400 + 1) / 86400 = -1, the day before, where plain
    // division would give 0.
    const sys_days day{days{(t + kMoscowOffset) >= 0 ? (t + kMoscowOffset) / kDay
                                                     : ((t + kMoscowOffset) - kDay + 1) / kDay}};
    const year_month_day date{day};
    // A moment that yields no valid calendar date is counted under day 0, 1 January 1970.
    if (!date.ok()) return 0;
    // A letter of 31 January 22:00 UTC was sent on 1 February 01:00 Moscow time, so it gets the
    // start of February.
    return sys_days{date.year() / date.month() / 1}.time_since_epoch().count();
}

// The Moscow months from eleven before `now` up to `now`'s, as start days.
std::vector<std::int64_t> chart_months(std::int64_t now) {
    using namespace std::chrono;
    const year_month_day today{sys_days{days{month_start_day(now)}}};
    std::vector<std::int64_t> starts;
    // Subtracting months from a year and month carries over the year: for March 2024 the first
    // step, 11 back, is April 2023 and the last, 0 back, is March 2024 itself, which makes the
    // list oldest first.
    for (int back = kMonths - 1; back >= 0; --back)
        starts.push_back(sys_days{(today.year() / today.month() - months{back}) / 1}.time_since_epoch().count());
    return starts;
}

// The parameters of one statement: the lower-cased addresses as ?1…?n, then
// whatever the statement adds. Outside text is only ever bound, never spliced.
struct Bound {
    // A value's place in this list, counted from 1, is its placeholder number, so values may only
    // be appended.
    std::vector<std::string> texts;
    std::string addresses;  // "?1, ?2, …"

    // Returns the placeholder to write into the SQL: after two addresses the next value becomes
    // ?3.
    std::string add(std::string value) {
        texts.push_back(std::move(value));
        return "?" + std::to_string(texts.size());
    }
    // To be taken after the last add, since a value added later would be missing from the result.
    std::vector<store::SqlParam> params() const { return {texts.begin(), texts.end()}; }
};

// The addresses must be the first values bound, because contains_any_address counts on ?1…?n. They
// are lower-cased here to match the lower() around the columns.
Bound bind_addresses(const std::vector<std::string>& emails) {
    Bound b;
    for (const auto& e : emails) b.texts.push_back(text::to_lower(e));
    b.addresses = store::numbered_placeholders(1, b.texts.size());
    return b;
}

// "m.account_id IN (…)" over the chosen mailboxes, or no limit.
std::string account_condition(Bound& b, const std::vector<std::string>& accounts) {
    // A condition that always holds lets the caller join it with AND without a special case.
    if (accounts.empty()) return "1 = 1";
    std::string sql = "m.account_id IN (";
    // The numbering goes on after what is already bound: two addresses and two mailboxes give ?3,
    // ?4 here.
    for (std::size_t i = 0; i < accounts.size(); ++i) sql += (i ? ", " : "") + b.add(accounts[i]);
    return sql + ")";
}

// "<column> LIKE '%' || ?k || '%'" for each address, joined by " OR ".
std::string contains_any_address(std::string_view column, std::size_t count) {
    // Reuses the placeholders of the bound addresses, so they are bound once however often a
    // statement tests them. The count must be at least 1, or the caller's brackets would stay
    // empty; person_mail_stats returns early without addresses.
    std::string sql;
    for (std::size_t i = 0; i < count; ++i)
        sql += (i ? " OR " : "") + std::string(column) + " LIKE '%' || ?" + std::to_string(i + 1) + " || '%'";
    return sql;
}

// The first word of the name when it has 3 characters or more, else the whole
// name; lower-cased. How tasks and proposals write a person's name.
std::string name_key(std::string_view name) {
    const auto words = text::white_space_pieces(name);
    const std::string first = words.empty() ? std::string() : text::to_lower(words.front());
    // "Анна Петрова" gives "анна", but "Ян Петров" stays "ян петров", as a two-letter key would be
    // found inside too many other words.
    return text::char_count(first) >= 3 ? first : text::to_lower(name);
}

// COUNT(*) of a statement; 0 when it fails, since a count only adds to the card.
std::int64_t count_or_zero(store::Connection& conn, const std::string& sql, const std::vector<store::SqlParam>& params) {
    auto n = conn.query_rows(sql, store::Params(params), [](const store::Row& r) { return r.integer(0); });
    return n.ok() && !n->empty() ? n->front() : 0;
}

// The empty case avoids a division by zero, and the fraction is cut off: gaps of 10 and 15 seconds
// give 12.
std::int64_t mean(const std::vector<std::int64_t>& gaps) {
    if (gaps.empty()) return 0;
    std::int64_t sum = 0;
    for (auto g : gaps) sum += g;
    return sum / static_cast<std::int64_t>(gaps.size());
}

}  // namespace

void write_json(json::Writer& w, const PersonMailStats& s) {
    // A month is written as a bare array of start, received and sent, so the order of the three is
    // part of the format.
    w.begin_object().key("months").begin_array();
    for (const auto& m : s.months) w.begin_array().value(m[0]).value(m[1]).value(m[2]).end_array();
    w.end_array()
        .field("received", s.received)
        .field("sent", s.sent)
        .field("lastFrom", s.last_from)
        .field("lastTo", s.last_to)
        .field("myReplySecs", s.my_reply_secs)
        .field("theirReplySecs", s.their_reply_secs)
        .field("meetings", s.meetings)
        .field("openTasks", s.open_tasks)
        .field("openProposals", s.open_proposals)
        .field("alerts", s.alerts)
        .end_object();
}

Result<PersonMailStats> person_mail_stats(store::Store& store, const std::vector<std::string>& emails,
                                          std::string_view name, const std::vector<std::string>& accounts,
                                          std::int64_t now) {
    PersonMailStats stats;
    if (emails.empty()) return stats;
    auto conn = store.lock();

    Bound letters = bind_addresses(emails);
    // Appends the mailbox ids to the bound values, so it has to run before params() is taken
    // below.
    const std::string in_accounts = account_condition(letters, accounts);
    // Inbox folders supply the letters from the person and sent folders those to the person;
    // letters in folders of another role are not counted. The direction is decided by the sender
    // alone. The To field may hold several recipients, hence the substring test. The date order is
    // what the reply gaps below depend on.
    const std::string sql =
        "SELECT m.date, CASE WHEN lower(m.from_addr) IN (" + letters.addresses + ") THEN 1 ELSE 0 END AS theirs\n"
        "FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id\n"
        "WHERE " + in_accounts + " AND ((lower(m.from_addr) IN (" + letters.addresses +
        ") AND b.role = 'inbox') OR (b.role = 'sent' AND (" +
        contains_any_address("lower(m.to_addrs)", emails.size()) + ")))\nORDER BY m.date";
    struct Letter {
        std::int64_t date;
        bool theirs;
    };
    std::vector<Letter> rows;
    const auto letter_params = letters.params();
    VRK_TRY(store::partial_scan(*conn, sql, letter_params,
                                [&](const store::Row& r) { rows.push_back({r.integer(0), r.integer(1) == 1}); }));

    const auto starts = chart_months(now);
    // Moscow midnight falls three hours before UTC midnight: day 19723, 1 January 2024, becomes
    // 19723 * 86400 - 10800 = 1704056400.
    for (auto start : starts) stats.months.push_back({start * kDay - kMoscowOffset, 0, 0});
    std::vector<std::int64_t> mine, theirs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Letter& l = rows[i];
        if (l.theirs) {
            ++stats.received;
            stats.last_from = std::max(stats.last_from, l.date);
        } else {
            ++stats.sent;
            stats.last_to = std::max(stats.last_to, l.date);
        }
        // starts and stats.months run in parallel, so one index serves both. A letter outside the
        // twelve months matches no start and counts only in the totals.
        for (std::size_t m = 0; m < starts.size(); ++m)
            if (starts[m] == month_start_day(l.date)) ++stats.months[m][l.theirs ? 1 : 2];
        // Only a change of direction is an answer, timed from the last letter before it: two
        // letters received at 0 and 3600 seconds and answered at 5400 give one gap of 1800.
        if (i == 0 || rows[i - 1].theirs == l.theirs) continue;
        const std::int64_t gap = l.date - rows[i - 1].date;
        // The gap belongs to whoever wrote the later letter. One of 14 days or more is dropped,
        // not shortened, so it does not weigh on the mean.
        if (gap <= kLongestReply) (l.theirs ? theirs : mine).push_back(gap);
    }
    stats.my_reply_secs = mean(mine);
    stats.their_reply_secs = mean(theirs);

    // A blank name would match every row; such a card is only counted by its addresses.
    const bool named = !text::trim(name).empty();
    // Tasks and proposals are searched by this short key, while meetings are searched by the whole
    // name.
    const std::string key = name_key(name);
    Bound events = bind_addresses(emails);
    // The name is bound only when the condition uses it, so the values always fit the
    // placeholders. This has to happen before events.params() is called.
    const std::string by_name = named ? "lower(data) LIKE '%' || " + events.add(text::to_lower(name)) + " || '%' OR " : "";
    // The chosen mailboxes do not narrow this count, nor those of tasks and proposals.
    stats.meetings = count_or_zero(*conn,
                                   "SELECT COUNT(*) FROM events WHERE status != 'cancelled' AND (" + by_name +
                                       contains_any_address("lower(data)", emails.size()) + ")",
                                   events.params());
    Bound tasks = bind_addresses(emails);
    // The name may stand anywhere in the text of who, whereas the address must equal who_email in
    // full.
    const std::string task_by_name = named ? "lower(who) LIKE '%' || " + tasks.add(key) + " || '%' OR " : "";
    stats.open_tasks = count_or_zero(*conn,
                                     "SELECT COUNT(*) FROM tasks WHERE status = 'open' AND (" + task_by_name +
                                         "lower(who_email) IN (" + tasks.addresses + "))",
                                     tasks.params());
    // Proposals are found by name only, so a card with a blank name keeps 0.
    if (named)
        stats.open_proposals = count_or_zero(
            *conn, "SELECT COUNT(*) FROM proposals WHERE status = 'new' AND lower(who) LIKE '%' || ?1 || '%'",
            {store::SqlParam(key)});
    // An alert concerns the person when its letter came from one of the addresses, and unlike the
    // three counts above it is limited to the chosen mailboxes.
    Bound alerts = bind_addresses(emails);
    const std::string alert_accounts = account_condition(alerts, accounts);
    stats.alerts = count_or_zero(*conn,
                                 "SELECT COUNT(*) FROM alerts a JOIN messages m ON m.id = a.message_id WHERE a.status = "
                                 "'open' AND " + alert_accounts + " AND lower(m.from_addr) IN (" + alerts.addresses + ")",
                                 alerts.params());
    return stats;
}

}  // namespace vrk::persons
