// One resource is merged under one hold of the lock, so a view never sees a
// meeting half replaced by its server copy.
#include "core/calendar/server_events.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/calendar/event.hpp"
#include "core/calendar/ics/ics_reader.hpp"
#include "core/store/store.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// Two calendars may put one meeting a little apart (rounding, a server that
// moves 10:00 to 10:00:30); five minutes either way is the same time.
constexpr std::int64_t kSameTimeSeconds = 300;

// An invitation is given an hour to reach the server's calendar (the server
// files it itself) before it counts as unknown there.
constexpr std::int64_t kOrphanGraceSeconds = 3600;

bool is_answer(std::string_view partstat) {
    return partstat == "accepted" || partstat == "declined" || partstat == "tentative";
}

// The row of a lone event is its UID; each instance of a series, or of an
// expansion by the server, gets its own row after "#".
std::string row_key(const Event& e, bool lone) {
    if (lone) return e.uid;
    return e.uid + "#" + std::to_string(e.recurrence_id > 0 ? e.recurrence_id : e.start);
}

// The user's answer as the server copy states it; empty when it states none.
std::string user_answer(const Event& e, std::string_view account_address,
                        const std::vector<UserAddress>& user_addresses) {
    auto answer_of = [&](auto&& is_user) -> std::optional<std::string> {
        for (const auto& [address, partstat] : e.replies)
            if (is_user(text::to_lower(address))) return is_answer(partstat) ? partstat : std::string();
        return std::nullopt;
    };
    if (auto own = answer_of([&](const std::string& a) { return a == account_address; })) return *own;
    if (auto other = answer_of([&](const std::string& a) {
            return std::any_of(user_addresses.begin(), user_addresses.end(),
                               [&](const UserAddress& u) { return u.address == a; });
        }))
        return *other;
    const std::string organizer = text::to_lower(e.organizer);
    const bool user_organises = std::any_of(user_addresses.begin(), user_addresses.end(),
                                            [&](const UserAddress& u) { return u.address == organizer; });
    return user_organises || e.attendees.empty() ? "accepted" : "";
}

struct LocalCopy {
    std::string key;
    std::string data;
    std::optional<std::int64_t> message_id;
    std::string response;
};

class ServerMerge {
  public:
    ServerMerge(store::Connection& conn, const std::string& account_id, const std::string& calendar_href,
                const ServerItem& item, const std::vector<UserAddress>& user_addresses)
        : conn_(conn), account_(account_id), calendar_(calendar_href), item_(item), users_(user_addresses) {
        for (const auto& u : users_)
            if (u.account_id == account_) account_address_ = u.address;
    }

    Result<std::uint64_t> run() {
        const std::vector<Event> events = parse_ics(item_.data);
        const bool lone = events.size() == 1 && events.front().rrule.empty() && events.front().recurrence_id <= 0;
        std::set<std::string> stored;
        for (const Event& e : events) {
            std::string key = row_key(e, lone);
            VRK_TRY_ASSIGN(const bool deleted, mark_deleted_again(e.uid, key));
            if (deleted) continue;
            VRK_TRY_ASSIGN(auto copy, take_local_copy(e, key, lone));
            VRK_TRY(write(e, key, copy));
            VRK_TRY(move_files_of_folded_copies(key));
            VRK_TRY(pass_answers_to_other_mailboxes(e, key));
            stored.insert(std::move(key));
        }
        if (!stored.empty()) VRK_TRY(drop_vanished_instances(stored));
        return static_cast<std::uint64_t>(stored.size());
    }

  private:
    // The user deleted the meeting (or this occurrence) here: the server copy
    // goes next, not the local row back.
    Result<bool> mark_deleted_again(const std::string& uid, const std::string& key) {
        VRK_TRY_ASSIGN(const auto changed,
                       conn_.execute("UPDATE deleted_events SET href = ?4, etag = ?5, server_pending = 1 "
                                     "WHERE account_id = ?1 AND (uid = ?2 OR uid = ?3)",
                                     {account_, key, uid, item_.href, item_.etag}));
        return changed > 0;
    }

    // The local rows of the same meeting (made here or brought by a letter
    // before the server had it). A lone event with the same UID keeps its
    // row under the server copy; any other copy is folded into the server's.
    Result<std::optional<LocalCopy>> take_local_copy(const Event& e, std::string& key, bool lone) {
        VRK_TRY_ASSIGN(auto candidates,
                       conn_.query_rows("SELECT uid, data, message_id, response FROM events WHERE account_id = ?1 "
                                        "AND href IS NULL AND uid != ?2 AND abs(start - ?3) <= ?5 AND "
                                        "abs(end_at - ?4) <= ?5",
                                        {account_, key, e.start, e.end, kSameTimeSeconds}, [](const store::Row& r) {
                                            return LocalCopy{r.text(0), r.text(1), r.opt_integer(2), r.text(3)};
                                        }));
        std::optional<LocalCopy> taken;
        for (auto& candidate : candidates) {
            auto local = Event::from_json(candidate.data);
            if (!local) continue;
            const bool same_uid = local->uid == e.uid;
            if (!same_uid && (e.summary.empty() || !text::titles_match(local->summary, e.summary))) continue;
            if (lone && same_uid) {
                key = candidate.key;
            } else {
                VRK_TRY(conn_.execute("DELETE FROM events WHERE account_id = ?1 AND uid = ?2",
                                      {account_, candidate.key}));
                folded_.push_back(candidate.key);
            }
            if (!taken || (!taken->message_id && candidate.message_id)) taken = std::move(candidate);
        }
        return taken;
    }

    Status write(const Event& e, const std::string& key, const std::optional<LocalCopy>& copy) {
        std::string answer = user_answer(e, account_address_, users_);
        if (answer.empty() && copy) answer = copy->response;
        const std::optional<std::int64_t> letter = copy ? copy->message_id : std::nullopt;
        VRK_TRY(conn_.execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, message_id, response, "
            "href, etag, calendar) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
            "ON CONFLICT (account_id, uid) DO UPDATE SET data = excluded.data, start = excluded.start, "
            "end_at = excluded.end_at, status = excluded.status, href = excluded.href, etag = excluded.etag, "
            "calendar = excluded.calendar, sequence = max(events.sequence, excluded.sequence), "
            "notified = CASE WHEN excluded.start != events.start THEN 0 ELSE events.notified END, "
            "response = CASE WHEN excluded.response != '' THEN excluded.response ELSE events.response END, "
            "message_id = COALESCE(events.message_id, excluded.message_id)",
            {account_, key, e.to_json(), e.start, e.end, e.status, e.sequence, letter, answer, item_.href,
             item_.etag, calendar_}));
        return {};
    }

    // The meeting's files stay with it; a file already there under its id wins.
    Status move_files_of_folded_copies(const std::string& key) {
        for (const auto& folded : folded_) {
            VRK_TRY(conn_.execute("UPDATE OR IGNORE event_files SET uid = ?3 WHERE account_id = ?1 AND uid = ?2",
                                  {account_, folded, key}));
            VRK_TRY(conn_.execute("DELETE FROM event_files WHERE account_id = ?1 AND uid = ?2", {account_, folded}));
        }
        folded_.clear();
        return {};
    }

    // The server knows what the user answered from the other mailboxes invited
    // to the same meeting.
    Status pass_answers_to_other_mailboxes(const Event& e, const std::string& key) {
        for (const auto& [address, partstat] : e.replies) {
            const std::string lowered = text::to_lower(address);
            if (lowered == account_address_ || !is_answer(partstat)) continue;
            for (const auto& user : users_)
                if (user.address == lowered && user.account_id != account_)
                    VRK_TRY(conn_.execute("UPDATE events SET response = ?3 WHERE account_id = ?1 AND uid = ?2",
                                          {user.account_id, key, partstat}));
        }
        return {};
    }

    Status drop_vanished_instances(const std::set<std::string>& stored) {
        VRK_TRY_ASSIGN(auto keys, conn_.query_rows("SELECT uid FROM events WHERE account_id = ?1 AND href = ?2",
                                                   {account_, item_.href},
                                                   [](const store::Row& r) { return r.text(0); }));
        for (const auto& key : keys)
            if (!stored.contains(key))
                VRK_TRY(conn_.execute("DELETE FROM events WHERE account_id = ?1 AND uid = ?2", {account_, key}));
        return {};
    }

    store::Connection& conn_;
    const std::string& account_;
    const std::string& calendar_;
    const ServerItem& item_;
    const std::vector<UserAddress>& users_;
    std::string account_address_;
    std::vector<std::string> folded_;  // keys of local copies removed for the instance being written
};

}  // namespace

Result<std::uint64_t> upsert_server_event(store::Store& store, const std::string& account_id,
                                          const std::string& calendar_href, const ServerItem& item,
                                          const std::vector<UserAddress>& user_addresses) {
    auto conn = store.lock();
    return ServerMerge(*conn, account_id, calendar_href, item, user_addresses).run();
}

Result<std::uint64_t> prune_calendar_range(store::Store& store, const std::string& account_id,
                                           const std::string& calendar_href, std::int64_t from, std::int64_t to,
                                           const std::vector<std::string>& kept_hrefs) {
    const std::set<std::string> kept(kept_hrefs.begin(), kept_hrefs.end());
    struct Row {
        std::string key;
        std::optional<std::string> href;
        bool from_letter = false;
    };
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT uid, href, message_id IS NOT NULL FROM events WHERE "
                                               "account_id = ?1 AND calendar = ?2 AND start < ?4 AND end_at > ?3",
                                               {account_id, calendar_href, from, to}, [](const store::Row& r) {
                                                   return Row{r.text(0), r.opt_text(1), r.flag(2)};
                                               }));
    std::uint64_t removed = 0;
    for (const auto& row : rows) {
        if (row.href && kept.contains(*row.href)) continue;
        if (!row.from_letter) {
            VRK_TRY_ASSIGN(const auto gone, conn->execute("DELETE FROM events WHERE account_id = ?1 AND uid = ?2",
                                                          {account_id, row.key}));
            removed += gone;
            continue;
        }
        // The letter still holds the invitation: the meeting stays, no longer on the server.
        VRK_TRY(conn->execute("UPDATE events SET href = NULL, etag = NULL, calendar = NULL, orphan = 1 "
                              "WHERE account_id = ?1 AND uid = ?2",
                              {account_id, row.key}));
    }
    return removed;
}

Status mark_orphan_events(store::Store& store, const std::string& account_id, std::int64_t from, std::int64_t to,
                          std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE events SET orphan = 0 WHERE account_id = ?1 AND href IS NOT NULL AND orphan != 0",
                          {account_id}));
    VRK_TRY(conn->execute(
        "UPDATE events SET orphan = 1 WHERE account_id = ?1 AND href IS NULL AND message_id IS NOT NULL AND "
        "status != 'cancelled' AND start >= ?2 AND start < ?3 AND "
        "COALESCE((SELECT date FROM messages WHERE messages.id = events.message_id), 0) < ?4",
        {account_id, from, to, now - kOrphanGraceSeconds}));
    return {};
}

}  // namespace vrk::calendar
