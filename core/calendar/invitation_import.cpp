// The letters are read into memory first; the writing then holds the lock over
// all of them, so no other writer sees a meeting half way between two letters.
#include "core/calendar/invitation_import.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/ics/ics_reader.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/store/store.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// Two calendars may put the same meeting a little apart (rounding, a server
// that moves 10:00 to 10:00:30); five minutes either way is the same time.
constexpr std::int64_t kSameTimeSeconds = 300;

constexpr const char* kCalendarLettersSql =
    "SELECT m.id, m.account_id, m.ics FROM messages m LEFT JOIN mailboxes b ON b.id = m.mailbox_id "
    "WHERE m.ics IS NOT NULL AND substr(COALESCE(b.role, ''), 1, 7) != 'shared:' ORDER BY m.date, m.id";

struct CalendarLetter {
    std::int64_t id = 0;
    std::string account_id;
    std::string ics;
};

struct OwnAddress {
    std::string account_id;
    std::string address;  // lower case
};

// A stored row of the account as the matching steps see it.
struct StoredEvent {
    std::string key;
    std::string data;
    Event event;  // empty fields when `data` is not an event
    bool readable = false;
};

// The row of an overridden occurrence is kept beside its series under "uid#start".
std::string row_key(const Event& e) {
    return e.recurrence_id > 0 ? e.uid + "#" + std::to_string(e.recurrence_id) : e.uid;
}

StoredEvent stored_event(const store::Row& r) {
    StoredEvent s{r.text(0), r.text(1), {}, false};
    if (auto event = Event::from_json(s.data)) {
        s.event = std::move(*event);
        s.readable = true;
    }
    return s;
}

// A letter row that cannot be read is passed over like an unreadable calendar text.
std::optional<CalendarLetter> calendar_letter(const store::Row& r) {
    try {
        return CalendarLetter{r.integer(0), r.text(1), r.text(2)};
    } catch (const store::RowError&) {
        return std::nullopt;
    }
}

class InvitationImport {
public:
    InvitationImport(store::Connection& conn, std::vector<OwnAddress> own) : conn_(conn), own_(std::move(own)) {}

    Status letter(const CalendarLetter& letter) {
        for (Event& event : parse_ics(letter.ics)) VRK_TRY(apply(letter, std::move(event)));
        return {};
    }

    std::uint64_t written() const { return written_; }

private:
    Status apply(const CalendarLetter& letter, Event event) {
        const std::string& account = letter.account_id;
        const std::string key = row_key(event);
        VRK_TRY_ASSIGN(const bool deleted, is_deleted(account, event.uid, key));
        if (deleted) return {};
        if (event.method == "REPLY") return answer(account, event);

        VRK_TRY_ASSIGN(auto stored_sequence,
                       conn_.query_rows("SELECT sequence FROM events WHERE account_id = ?1 AND uid = ?2",
                                        {account, key}, [](const store::Row& r) { return r.integer(0); }));
        if (!stored_sequence.empty()) {
            if (stored_sequence.front() > event.sequence) return {};
        } else {
            VRK_TRY_ASSIGN(auto server_copy, find_server_copy(account, event));
            if (server_copy) {
                if (event.status == "cancelled") VRK_TRY(cancel(account, *server_copy));
                VRK_TRY(conn_.execute(
                    "UPDATE events SET message_id = ?3 WHERE account_id = ?1 AND uid = ?2 AND message_id IS NULL",
                    {account, server_copy->key, letter.id}));
                return {};
            }
            if (event.status == "cancelled" && !event.summary.empty()) VRK_TRY(cancel_same_meetings(account, event));
        }
        return write(account, key, letter.id, std::move(event));
    }

    // A tombstone of the meeting hides all its occurrences; one of an
    // occurrence hides only that one. A failing check ends the run rather than
    // let a meeting the user deleted come back.
    Result<bool> is_deleted(const std::string& account, const std::string& uid, const std::string& key) {
        return conn_.query_row(
            "SELECT EXISTS (SELECT 1 FROM deleted_events WHERE account_id = ?1 AND (uid = ?2 OR uid = ?3))",
            {account, uid, key}, [](const store::Row& r) { return r.flag(0); });
    }

    // The copy of the meeting that a calendar server already gave us: the same
    // times, and the same uid or a similar title.
    Result<std::optional<StoredEvent>> find_server_copy(const std::string& account, const Event& event) {
        VRK_TRY_ASSIGN(auto candidates,
                       conn_.query_rows("SELECT uid, data FROM events WHERE account_id = ?1 AND href IS NOT NULL AND "
                                        "abs(start - ?2) <= ?4 AND abs(end_at - ?3) <= ?4",
                                        {account, event.start, event.end, kSameTimeSeconds}, stored_event));
        for (auto& candidate : candidates) {
            if (candidate.event.uid == event.uid ||
                (!event.summary.empty() && text::titles_match(candidate.event.summary, event.summary)))
                return std::optional<StoredEvent>(std::move(candidate));
        }
        return std::optional<StoredEvent>();
    }

    // A cancellation under a uid we never stored still cancels the account's
    // meetings at that time with a similar title.
    Status cancel_same_meetings(const std::string& account, const Event& event) {
        VRK_TRY_ASSIGN(auto candidates,
                       conn_.query_rows("SELECT uid, data FROM events WHERE account_id = ?1 AND status != 'cancelled' "
                                        "AND abs(start - ?2) <= ?3",
                                        {account, event.start, kSameTimeSeconds}, stored_event));
        for (const auto& candidate : candidates)
            if (text::titles_match(candidate.event.summary, event.summary)) VRK_TRY(cancel(account, candidate));
        return {};
    }

    // The status is set in the event itself as well as in its column: the
    // calendar shows the event's own status, and a meeting cancelled only in the
    // column would still look confirmed there.
    Status cancel(const std::string& account, const StoredEvent& stored) {
        std::optional<std::string> data;
        if (stored.readable && stored.event.status != "cancelled") {
            Event cancelled = stored.event;
            cancelled.status = "cancelled";
            data = cancelled.to_json();
        }
        VRK_TRY(conn_.execute(
            "UPDATE events SET status = 'cancelled', data = COALESCE(?3, data) WHERE account_id = ?1 AND uid = ?2",
            {account, stored.key, data}));
        return {};
    }

    // A new version of a meeting held in a room of the organisation's chat
    // server keeps that room and its link when it brings none of its own.
    Status keep_chat_room(const std::string& key, Event& event) {
        if (!event.conference.empty() && !event.url.empty()) return {};
        VRK_TRY_ASSIGN(auto rooms, conn_.query_rows("SELECT data FROM events WHERE uid = ?1 AND data LIKE "
                                                    "'%\"conference\":\"!%' LIMIT 1",
                                                    {key}, [](const store::Row& r) { return r.text(0); }));
        if (rooms.empty()) return {};
        auto stored = Event::from_json(rooms.front());
        if (!stored) return {};
        if (event.conference.empty()) event.conference = stored->conference;
        if (event.url.empty()) event.url = stored->url;
        return {};
    }

    // The user's answer, server reference and flags stay; a moved start is
    // reminded again, and a newer version shows an event the user had hidden.
    Status write(const std::string& account, const std::string& key, std::int64_t letter, Event event) {
        VRK_TRY(keep_chat_room(key, event));
        VRK_TRY(conn_.execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, message_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (account_id, uid) DO UPDATE SET "
            "data = excluded.data, start = excluded.start, end_at = excluded.end_at, status = excluded.status, "
            "message_id = excluded.message_id, sequence = excluded.sequence, "
            "notified = CASE WHEN excluded.start != events.start THEN 0 ELSE events.notified END, "
            "hidden = CASE WHEN excluded.sequence > events.sequence THEN 0 ELSE events.hidden END",
            {account, key, event.to_json(), event.start, event.end, event.status, event.sequence, letter}));
        ++written_;
        return {};
    }

    // An answer about one occurrence is recorded on the meeting itself.
    Status answer(const std::string& account, const Event& reply) {
        VRK_TRY_ASSIGN(auto rows, conn_.query_rows("SELECT data FROM events WHERE account_id = ?1 AND uid = ?2",
                                                   {account, reply.uid},
                                                   [](const store::Row& r) { return r.text(0); }));
        if (!rows.empty()) {
            if (auto stored = Event::from_json(rows.front())) {
                Event merged = *stored;
                for (const auto& pair : reply.replies) {
                    std::erase_if(merged.replies, [&](const auto& old) { return old.first == pair.first; });
                    merged.replies.push_back(pair);
                }
                if (merged != *stored)
                    VRK_TRY(conn_.execute("UPDATE events SET data = ?3 WHERE account_id = ?1 AND uid = ?2",
                                          {account, reply.uid, merged.to_json()}));
            }
        }
        for (const auto& [address, partstat] : reply.replies) VRK_TRY(own_answer(address, partstat, reply.uid));
        return {};
    }

    // The user answered from another device: the answer becomes the response of
    // the account the address belongs to, for the meeting and its occurrences.
    // The reader gives address and answer lower-cased, as the own addresses are.
    Status own_answer(const std::string& address, const std::string& response, const std::string& uid) {
        if (response != "accepted" && response != "tentative" && response != "declined") return {};
        for (const auto& own : own_)
            if (own.address == address) {
                const std::string sql = "UPDATE events SET response = ?3 WHERE " + std::string(kEventAndInstancesByUid);
                VRK_TRY(conn_.execute(sql, {own.account_id, uid, response}));
                return {};
            }
        return {};
    }

    store::Connection& conn_;
    std::vector<OwnAddress> own_;
    std::uint64_t written_ = 0;
};

}  // namespace

Result<std::uint64_t> import_invitations(store::Store& store) {
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    std::vector<OwnAddress> own;
    for (const auto& account : accounts) own.push_back({account.id, text::to_lower(account.email)});

    std::vector<std::optional<CalendarLetter>> letters;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(letters, conn->query_rows(kCalendarLettersSql, {}, calendar_letter));
    }

    auto conn = store.lock();
    InvitationImport import(*conn, std::move(own));
    for (const auto& letter : letters)
        if (letter) VRK_TRY(import.letter(*letter));
    return import.written();
}

}  // namespace vrk::calendar
