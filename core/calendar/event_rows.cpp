// Each store operation here is one statement in one hold of the lock.
#include "core/calendar/event_rows.hpp"


#include <algorithm>
#include <unordered_map>

#include "core/store/store.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// Calendars round times differently (a server may move 10:00 to 10:00:30), so
// times are compared to the nearest 5 minutes.
constexpr std::int64_t kRoundSeconds = 300;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t rounded_mark(std::int64_t t) {
    return floor_div(t + kRoundSeconds / 2, kRoundSeconds);
}

std::string meeting_key(const Event& e) {
    // The title comes last, so the fixed-form numbers before it cannot run into it.
    return std::to_string(rounded_mark(e.start)) + "|" + std::to_string(rounded_mark(e.end)) + "|" +
           (e.all_day ? "1" : "0") + "|" + text::alnum_lower(e.summary);
}

// A conference link is what the user needs to join; after that, an item that
// carries the user's answer says more than one without.
bool later_wins(const CalendarEvent& placed, const CalendarEvent& later) {
    const bool placed_link = !placed.event.conference.empty();
    const bool later_link = !later.event.conference.empty();
    if (placed_link != later_link) return later_link;
    return placed.response.empty() && !later.response.empty();
}

// Own events (made here or from proposals) that no server holds yet and that
// overlap the window ?2..?3.
constexpr const char* kLocalEventsSql =
    "SELECT data, response FROM events WHERE account_id = ?1 AND hidden = 0 AND href IS NULL AND status != "
    "'cancelled' AND (uid LIKE 'vorna-%' OR uid LIKE 'proposal-%') AND end_at > ?2 AND start < ?3";

// Nothing for a row that cannot be read or whose JSON is no event: one broken
// event must not keep the others from their upload.
std::optional<LocalEvent> local_event(const store::Row& r) {
    try {
        auto event = Event::from_json(r.text(0));
        if (!event) return std::nullopt;
        return LocalEvent{std::move(*event), r.text(1)};
    } catch (const store::RowError&) {
        return std::nullopt;
    }
}

// A row of the user's own meeting, confirmed and accepted; `insert` is the
// statement's fixed opening and says what becomes of a row already there.
Status put_own_event(store::Store& store, const std::string& account_id, const Event& event,
                     std::string_view insert) {
    const std::string data = event.to_json();
    auto conn = store.lock();
    VRK_TRY(conn->execute(std::string(insert) +
                              " INTO events (account_id, uid, data, start, end_at, status, sequence, response) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', ?6, 'accepted')",
                          {account_id, event.uid, data, event.start, event.end, event.sequence}));
    return {};
}

}  // namespace

Status upsert_event(store::Store& store, const std::string& account_id, const Event& event) {
    return put_own_event(store, account_id, event, "INSERT OR REPLACE");
}

Status insert_event_if_new(store::Store& store, const std::string& account_id, const Event& event) {
    return put_own_event(store, account_id, event, "INSERT OR IGNORE");
}

Status confirm_event_update(store::Store& store, const std::string& account_id, const Event& event) {
    const std::string data = event.to_json();
    auto conn = store.lock();
    VRK_TRY(
        conn->execute("UPDATE events SET data = ?3, start = ?4, end_at = ?5, sequence = ?6, status = 'confirmed' "
                      "WHERE account_id = ?1 AND uid = ?2",
                      {account_id, event.uid, data, event.start, event.end, event.sequence}));
    return {};
}

Status set_event_response(store::Store& store, const std::string& account_id, const std::string& uid,
                          const std::string& response) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE events SET response = ?3 WHERE account_id = ?1 AND uid = ?2",
                          {account_id, uid, response}));
    return {};
}

Status put_back_event_response(store::Store& store, const std::string& account_id, const std::string& uid,
                               const std::string& written, const std::string& previous) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE events SET response = ?4 WHERE account_id = ?1 AND uid = ?2 AND response = ?3",
                          {account_id, uid, written, previous}));
    return {};
}

Status snooze_event(store::Store& store, const std::string& account_id, const std::string& uid, std::int64_t minutes,
                    std::int64_t now) {
    // Saturating, so an absurd number of minutes holds the reminder for good
    // instead of wrapping round into the past.
    std::int64_t until = now;
    if (__builtin_mul_overflow(minutes, std::int64_t{60}, &until) || __builtin_add_overflow(until, now, &until))
        until = minutes > 0 ? INT64_MAX : INT64_MIN;
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE events SET snooze_until = ?3 WHERE account_id = ?1 AND uid = ?2",
                          {account_id, uid, until}));
    return {};
}

Status mute_event(store::Store& store, const std::string& account_id, const std::string& uid, std::int64_t start) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE events SET mute_start = ?3, snooze_until = 0 WHERE account_id = ?1 AND uid = ?2",
                          {account_id, uid, start}));
    return {};
}

Result<std::vector<LocalEvent>> visible_events(store::Store& store, const std::string& account_id,
                                               std::int64_t window_start, std::int64_t window_end) {
    std::vector<std::optional<LocalEvent>> rows;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(kLocalEventsSql, {account_id, window_start, window_end}, local_event));
    }
    std::vector<LocalEvent> events;
    for (auto& row : rows)
        if (row) events.push_back(std::move(*row));
    return events;
}

Result<std::optional<EventFile>> event_file(store::Store& store, const std::string& account_id, const std::string& uid,
                                            const std::string& file_id) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto files,
                   conn->query_rows("SELECT name, mime, bytes FROM event_files WHERE account_id = ?1 AND uid = ?2 AND "
                                    "file_id = ?3",
                                    {account_id, uid, file_id}, [](const store::Row& r) {
                                        return EventFile{r.text(0), r.text(1), r.bytes(2)};
                                    }));
    if (files.empty()) return std::optional<EventFile>();
    return std::optional<EventFile>(std::move(files.front()));
}

std::vector<CalendarEvent> merge_duplicate_events(std::vector<CalendarEvent> items) {
    std::vector<CalendarEvent> placed;
    std::unordered_map<std::string, std::size_t> place_of;
    for (auto& item : items) {
        auto [it, fresh] = place_of.try_emplace(meeting_key(item.event), placed.size());
        if (fresh) {
            placed.push_back(std::move(item));
            continue;
        }
        CalendarEvent& winner = placed[it->second];
        std::string loser_account;
        if (later_wins(winner, item)) {
            loser_account = std::move(winner.account_id);
            item.also = std::move(winner.also);
            winner = std::move(item);
        } else {
            loser_account = std::move(item.account_id);
        }
        if (loser_account != winner.account_id &&
            std::find(winner.also.begin(), winner.also.end(), loser_account) == winner.also.end())
            winner.also.push_back(std::move(loser_account));
    }
    return placed;
}

Result<std::vector<CalendarEvent>> calendar_items(store::Store& store, std::int64_t from, std::int64_t to,
                                                  const std::optional<std::vector<std::string>>& account_ids) {
    VRK_TRY_ASSIGN(auto found, events_in_range(store, from, to, account_ids));
    return merge_duplicate_events(std::move(found));
}

}  // namespace vrk::calendar
