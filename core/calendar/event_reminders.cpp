// The statements run one after another on one hold of the lock and without a
// transaction: a mark once written stays even when a later step fails, so a
// reminder may be lost to a failure but is never given twice.
#include "core/calendar/event_reminders.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/calendar/event.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/recurrence.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "core/text/similarity.hpp"

namespace vrk::calendar {
namespace {

// Copies of one meeting in different mailboxes or calendars may start a few
// minutes apart (servers round times their own way).
constexpr std::int64_t kSameMeetingSeconds = 300;

constexpr std::string_view kDueSingleSql =
    "SELECT account_id, uid, data FROM events WHERE status != 'cancelled' AND response != 'declined' "
    "AND hidden = 0 AND orphan = 0 AND mute_start != start AND ("
    "(notified = 0 AND ?1 < start AND start <= ?1 + 600) OR "
    "(snooze_until > 0 AND snooze_until <= ?1 AND end_at > ?1))";

// A cancelled copy is looked for by the uid (the series itself or one of its
// stored instances, compared byte for byte) or by a start near the reminder's.
constexpr std::string_view kCancelledNearSql =
    "SELECT uid, data, start FROM events WHERE status = 'cancelled' AND (uid = ?1 OR "
    "substr(uid, 1, length(?1) + 1) = ?1 || '#' OR start BETWEEN ?2 - 300 AND ?2 + 300)";

struct Row {
    std::string account_id;
    std::string uid;
    std::string data;
    std::int64_t notified = 0;
    std::int64_t mute_start = 0;
    std::int64_t start = 0;
};

std::string_view base_uid(std::string_view uid) { return uid.substr(0, uid.find('#')); }

bool near(std::int64_t a, std::int64_t b) {
    std::int64_t d = 0;
    return !__builtin_sub_overflow(a, b, &d) && d >= -kSameMeetingSeconds && d <= kSameMeetingSeconds;
}

// ceil((start - now) / 60); a difference beyond the 64-bit range saturates.
std::int64_t minutes_until(std::int64_t start, std::int64_t now) {
    std::int64_t d = 0;
    if (__builtin_sub_overflow(start, now, &d)) return start > now ? INT64_MAX / 60 : INT64_MIN / 60;
    return d / 60 + (d % 60 > 0 ? 1 : 0);
}

EventReminder reminder_of(const std::string& account_id, const Event& e, std::int64_t start, std::int64_t end,
                          std::int64_t now) {
    return EventReminder{
        .account_id = account_id,
        .uid = e.uid,
        .summary = e.summary,
        .location = e.location,
        .url = e.url,
        .organizer = e.organizer_name.empty() ? e.organizer : e.organizer_name,
        .start = start,
        .end = end,
        .attendees = e.attendees.size(),
        .mins = minutes_until(start, now),
    };
}

Result<std::vector<EventReminder>> due_single(store::Connection& conn, std::int64_t now) {
    VRK_TRY_ASSIGN(auto rows, conn.query_rows(kDueSingleSql, {now}, [](const store::Row& r) {
                       return Row{.account_id = r.text(0), .uid = r.text(1), .data = r.text(2)};
                   }));
    std::vector<EventReminder> found;
    for (const auto& row : rows) {
        // Marked first: an event that cannot be shown is not looked at again.
        VRK_TRY(conn.execute("UPDATE events SET notified = 1, snooze_until = 0 WHERE account_id = ?1 AND uid = ?2",
                             {row.account_id, row.uid}));
        auto event = Event::from_json(row.data);
        if (!event || event->all_day) continue;
        found.push_back(reminder_of(row.account_id, *event, event->start, event->end, now));
    }
    return found;
}

Status due_occurrences(store::Connection& conn, std::int64_t now, std::vector<EventReminder>& found) {
    const std::string sql =
        "SELECT account_id, uid, data, notified, mute_start FROM events WHERE status != 'cancelled' "
        "AND response != 'declined' AND hidden = 0 AND " +
        std::string(kRecurringSeries);
    VRK_TRY_ASSIGN(auto rows, conn.query_rows(sql, {}, [](const store::Row& r) {
                       return Row{.account_id = r.text(0),
                                  .uid = r.text(1),
                                  .data = r.text(2),
                                  .notified = r.integer(3),
                                  .mute_start = r.integer(4)};
                   }));
    for (const auto& row : rows) {
        auto event = Event::from_json(row.data);
        if (!event || event->all_day) continue;
        for (const auto& [start, end] : expand_rrule(*event, now, now + kReminderLeadSeconds + 1)) {
            if (start <= now || start > now + kReminderLeadSeconds || start == row.notified ||
                start == row.mute_start)
                continue;
            VRK_TRY(conn.execute("UPDATE events SET notified = ?3 WHERE account_id = ?1 AND uid = ?2",
                                 {row.account_id, row.uid, start}));
            EventReminder reminder = reminder_of(row.account_id, *event, start, end, now);
            reminder.uid = row.uid;
            found.push_back(std::move(reminder));
        }
    }
    return {};
}

bool cancelled_copy_of(const EventReminder& r, const Row& c) {
    const std::string_view r_base = base_uid(r.uid);
    if (base_uid(c.uid) == r_base) return c.uid.find('#') == std::string::npos || near(c.start, r.start);
    if (!near(c.start, r.start) || r.summary.empty()) return false;
    auto event = Event::from_json(c.data);
    const std::string summary = event ? event->summary : std::string();
    return text::alnum_lower(summary) == text::alnum_lower(r.summary) || text::word_overlap(summary, r.summary);
}

struct KeptKey {
    std::string summary;  // alnum_lower
    std::int64_t start = 0;
    std::string uid;
};

// Drops the reminders of meetings cancelled through another copy (and cancels
// that single event for good) and the second reminder of one meeting.
Result<std::vector<EventReminder>> without_cancelled_and_twins(store::Connection& conn,
                                                              std::vector<EventReminder> found) {
    std::vector<EventReminder> kept;
    std::vector<KeptKey> keys;
    for (auto& r : found) {
        VRK_TRY_ASSIGN(auto cancelled,
                       conn.query_rows(kCancelledNearSql, {std::string(base_uid(r.uid)), r.start},
                                       [](const store::Row& row) {
                                           return Row{.uid = row.text(0), .data = row.text(1), .start = row.integer(2)};
                                       }));
        bool is_cancelled = false;
        for (const auto& c : cancelled)
            if ((is_cancelled = cancelled_copy_of(r, c))) break;
        if (is_cancelled) {
            // A series stays: one cancelled occurrence does not end the others.
            VRK_TRY(conn.execute("UPDATE events SET status = 'cancelled' WHERE account_id = ?1 AND uid = ?2 AND NOT (" +
                                     std::string(kRecurringSeries) + ")",
                                 {r.account_id, r.uid}));
            continue;
        }
        std::string summary = text::alnum_lower(r.summary);
        const bool twin = std::ranges::any_of(keys, [&](const KeptKey& k) {
            return (base_uid(k.uid) == base_uid(r.uid) || k.summary == summary) && near(k.start, r.start);
        });
        if (twin) continue;
        keys.push_back({std::move(summary), r.start, r.uid});
        kept.push_back(std::move(r));
    }
    return kept;
}

}  // namespace

void write_json(json::Writer& w, const EventReminder& r) {
    w.begin_object()
        .field("accountId", r.account_id)
        .field("uid", r.uid)
        .field("summary", r.summary)
        .field("start", r.start)
        .field("end", r.end)
        .field("location", r.location)
        .field("url", r.url)
        .field("organizer", r.organizer)
        .field("attendees", r.attendees)
        .field("mins", r.mins)
        .end_object();
}

Result<std::vector<EventReminder>> due_event_reminders(store::Store& store, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto found, due_single(*conn, now));
    VRK_TRY(due_occurrences(*conn, now, found));
    return without_cancelled_and_twins(*conn, std::move(found));
}

}  // namespace vrk::calendar
