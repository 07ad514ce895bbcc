// Timeline events into the chat cache: new messages, edits, deletions and
// reactions, from the live sync, from history loaded backwards and from what
// the user just sent. The full-text index follows through the schema's
// triggers; nothing here touches it.
#include "chat/store/chat_store.hpp"

namespace vrk::chat {
namespace {

using store::Row;

constexpr std::string_view kBlankMessage =
    "UPDATE messages SET deleted = 1, body = '', file_name = '', media = '' WHERE event_id = ?1";
constexpr std::string_view kEditMessage =
    "UPDATE messages SET body = ?2, edited = 1 WHERE event_id = ?1";

Result<std::optional<std::string>> room_of_message(store::Connection& conn,
                                                   std::string_view event_id) {
    return conn.query_optional("SELECT room_id FROM messages WHERE event_id = ?1", {event_id},
                               [](const Row& r) { return r.text(0); });
}

// An edit or deletion that came before its message, applied now.
Status apply_queued_change(store::Connection& conn, std::string_view event_id) {
    struct Queued {
        std::string kind;
        std::string body;
    };
    VRK_TRY_ASSIGN(auto queued,
                   conn.query_optional("SELECT kind, body FROM pending WHERE target = ?1",
                                       {event_id}, [](const Row& r) {
                                           return Queued{r.text(0), r.text(1)};
                                       }));
    if (!queued) return {};
    if (queued->kind == "delete") {
        VRK_TRY(conn.execute(kBlankMessage, {event_id}));
    } else {
        VRK_TRY(conn.execute(kEditMessage, {event_id, queued->body}));
    }
    VRK_TRY(conn.execute("DELETE FROM pending WHERE target = ?1", {event_id}));
    return {};
}

// A copy of a message already cached brings what the first copy lacked: the
// media source a sent file gets back from the sync, or the content of a
// message that could not be decrypted at first.
Status complete_existing(store::Connection& conn, const MessageRow& m) {
    if (!m.media.empty())
        VRK_TRY(conn.execute("UPDATE messages SET media = ?2 WHERE event_id = ?1 AND media = ''",
                             {m.event_id, m.media}));
    if (m.kind != "undecryptable")
        VRK_TRY(
            conn.execute("UPDATE messages SET kind = ?2, body = ?3, file_name = ?4, mime = ?5, "
                         "size = ?6, media = ?7 "
                         "WHERE event_id = ?1 AND kind = 'undecryptable'",
                         {m.event_id, m.kind, m.body, m.file_name, m.mime,
                          static_cast<std::int64_t>(m.size), m.media}));
    return {};
}

}  // namespace

Result<bool> ChatStore::insert_message(const MessageRow& m) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(
        std::uint64_t inserted,
        conn_.execute(
            "INSERT OR IGNORE INTO messages (event_id, room_id, sender, sender_name, ts, kind, "
            "body, file_name, mime, size, media, mine, reply_to, deleted, mention, mail, "
            "media_meta, fwd) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
            "?14, ?15, ?16, ?17, ?18)",
            {m.event_id, m.room_id, m.sender, m.sender_name, m.ts, m.kind, m.body, m.file_name,
             m.mime, static_cast<std::int64_t>(m.size), m.media, m.mine, m.reply_to, m.deleted,
             m.mention, m.mail, m.media_meta, m.fwd}));
    if (inserted == 0) {
        VRK_TRY(complete_existing(conn_, m));
        return false;
    }
    VRK_TRY(apply_queued_change(conn_, m.event_id));
    // What the user wrote is read up to there.
    if (m.mine)
        VRK_TRY(conn_.execute("UPDATE rooms SET read_ts = MAX(read_ts, ?2) WHERE room_id = ?1",
                              {m.room_id, m.ts}));
    return true;
}

Result<std::optional<std::string>> ChatStore::apply_edit(std::string_view target,
                                                         std::string_view body, std::int64_t ts,
                                                         std::string_view sender) {
    struct Target {
        std::string room_id;
        std::string sender;
    };
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto cached,
                   conn_.query_optional("SELECT room_id, sender FROM messages WHERE event_id = ?1",
                                        {target}, [](const Row& r) {
                                            return Target{r.text(0), r.text(1)};
                                        }));
    if (cached) {
        // The homeserver lets any member send a replacement; only the
        // author's own changes the message.
        if (!sender.empty() && sender != cached->sender) return std::optional<std::string>();
        // A deleted message keeps its empty text.
        VRK_TRY(conn_.execute(
            "UPDATE messages SET body = ?2, edited = 1 WHERE event_id = ?1 AND deleted = 0",
            {target, body}));
        return std::optional<std::string>(std::move(cached->room_id));
    }
    // Only a strictly later edit replaces a queued one, and never a queued deletion.
    VRK_TRY(
        conn_.execute("INSERT INTO pending (target, kind, body, ts) VALUES (?1, 'edit', ?2, ?3) "
                      "ON CONFLICT(target) DO UPDATE SET body = excluded.body, ts = excluded.ts "
                      "WHERE pending.kind = 'edit' AND excluded.ts > pending.ts",
                      {target, body, ts}));
    return std::optional<std::string>();
}

Result<std::optional<std::string>> ChatStore::apply_redaction(std::string_view redacts,
                                                              std::int64_t ts) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto reaction_room,
                   conn_.query_optional("SELECT room_id FROM reactions WHERE event_id = ?1",
                                        {redacts}, [](const Row& r) { return r.text(0); }));
    if (reaction_room) {
        VRK_TRY(conn_.execute("DELETE FROM reactions WHERE event_id = ?1", {redacts}));
        return reaction_room;
    }
    VRK_TRY_ASSIGN(auto message_room, room_of_message(conn_, redacts));
    if (message_room) {
        VRK_TRY(conn_.execute(kBlankMessage, {redacts}));
        VRK_TRY(conn_.execute("DELETE FROM reactions WHERE target = ?1", {redacts}));
        return message_room;
    }
    // A deletion outranks any queued edit of the same message.
    VRK_TRY(conn_.execute(
        "INSERT OR REPLACE INTO pending (target, kind, body, ts) VALUES (?1, 'delete', '', ?2)",
        {redacts, ts}));
    return std::optional<std::string>();
}

Result<bool> ChatStore::insert_reaction(std::string_view event_id, std::string_view room_id,
                                        std::string_view target, std::string_view key,
                                        std::string_view sender, std::int64_t ts) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(
        std::uint64_t inserted,
        conn_.execute(
            "INSERT OR IGNORE INTO reactions (event_id, room_id, target, key, sender, ts) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {event_id, room_id, target, key, sender, ts}));
    return inserted > 0;
}

Result<std::optional<std::string>> ChatStore::find_reaction(std::string_view target,
                                                            std::string_view key) {
    // `me` is copied before the connection is taken: nothing waits for the
    // connection while holding `me`.
    const std::string own = me();
    auto held = hold_conn();
    return conn_.query_optional(
        "SELECT event_id FROM reactions WHERE target = ?1 AND key = ?2 AND sender = ?3",
        {target, key, own}, [](const Row& r) { return r.text(0); });
}

ApplyOutcome ChatStore::apply_event(const TimelineChange& change) {
    const auto changed_if = [](bool took_effect) {
        return took_effect ? ApplyOutcome{ApplyOutcome::Changed{}} : ApplyOutcome{};
    };
    return std::visit(
        [&](const auto& c) -> ApplyOutcome {
            using Change = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Change, TimelineChange::Message>) {
                auto inserted = insert_message(c.row);
                if (inserted && *inserted) return ApplyOutcome{ApplyOutcome::NewMessage{c.row}};
                return ApplyOutcome{};
            } else if constexpr (std::is_same_v<Change, TimelineChange::Edit>) {
                auto room = apply_edit(c.target_event_id, c.body, c.ts, c.sender);
                return changed_if(room && room->has_value());
            } else if constexpr (std::is_same_v<Change, TimelineChange::Redaction>) {
                auto room = apply_redaction(c.target_event_id, c.ts);
                return changed_if(room && room->has_value());
            } else {
                auto inserted = insert_reaction(c.event_id, c.room_id, c.target_event_id, c.key,
                                                c.sender, c.ts);
                return changed_if(inserted && *inserted);
            }
        },
        change.change);
}

}  // namespace vrk::chat
