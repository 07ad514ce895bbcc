// Reading cached messages back: pages around a time or before it, one message
// by its id, and the media data of one message. Every message read comes
// complete for display, with its read count, reply preview and reactions.
#include <algorithm>

#include "chat/store/chat_store.hpp"
#include "chat/store/preview_text.hpp"

namespace vrk::chat {
namespace {

using store::Row;

// The one column list of every message read, over the alias "m".
constexpr std::string_view kMessageColumns =
    "SELECT m.event_id, m.room_id, m.sender, m.sender_name, m.ts, m.kind, m.body, m.file_name, "
    "m.mime, m.size, "
    "m.mine, (SELECT COUNT(*) FROM receipts c WHERE c.room_id = m.room_id AND c.ts >= m.ts), "
    "m.reply_to, "
    "m.edited, m.deleted, m.mention, m.mail, m.media_meta, m.transcript, m.fwd FROM messages m ";

// The numbers are positions in kMessageColumns, so a column added in the middle of that list
// shifts every index after it. A new column belongs at the end of both.
ChatMessage message_from_row(const Row& r) {
    ChatMessage m;
    m.event_id = r.text(0);
    m.room_id = r.text(1);
    m.sender = r.text(2);
    m.sender_name = r.text(3);
    m.ts = r.integer(4);
    m.kind = r.text(5);
    m.body = r.text(6);
    m.file_name = r.text(7);
    m.mime = r.text(8);
    m.size = r.integer(9);
    m.mine = r.flag(10);
    // Counts the room's receipts at or after this message's time, so a receipt for a later message
    // covers the earlier ones too. With receipts at 100 and 250, a message of time 200 gets 1.
    m.read_by = r.integer(11);
    m.reply_to = r.text(12);
    m.edited = r.flag(13);
    m.deleted = r.flag(14);
    m.mention = r.flag(15);
    m.mail = r.text(16);
    m.media_meta = r.text(17);
    m.transcript = r.text(18);
    m.fwd = r.text(19);
    return m;
}

// Expects the seven columns of the reply query below: event id, sender, sender name, kind, body,
// file name, deleted. The text starts empty and is filled by one of the three branches.
ReplyPreview reply_from_row(const Row& r) {
    ReplyPreview reply{r.text(0), r.text(1), r.text(2), {}, r.text(3)};
    const std::string body = r.text(4);
    // Tested before the kind, because a deletion blanks body and file name but leaves the kind: a
    // deleted picture would otherwise be quoted as a plain photo.
    if (r.flag(6)) {
        reply.text = "Сообщение удалено";
        reply.kind = "text";
    } else if (reply.kind == "image") {
        // A picture's caption says more than its file name.
        reply.text = body.empty() ? "Фото" : body;
    } else {
        reply.text = preview_text(reply.kind, body, r.text(5));
    }
    return reply;
}

// Merges one reaction into the group of its key, or opens a new group at the end, so groups stand
// in the order their keys first came. For user A, the rows (👍, A), (❤, B), (👍, C) give 👍 with
// count 2, mine, senders A and C, then ❤ with count 1, not mine.
void add_reaction(std::vector<ReactionGroup>& groups, std::string key, std::string sender,
                  const std::string& me) {
    // Compared first, since both paths below move the sender away.
    const bool own = sender == me;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const ReactionGroup& g) { return g.key == key; });
    if (group == groups.end()) {
        groups.push_back(ReactionGroup{std::move(key), 1, own, {std::move(sender)}});
        return;
    }
    ++group->count;
    group->mine = group->mine || own;
    group->senders.push_back(std::move(sender));
}

}  // namespace

// Uses the connection directly, so the caller must already hold it. Reactions are appended to what
// the message has, so a second pass over the same messages would double the counts. Each message
// costs one query, and a reply one more.
Status ChatStore::attach_reply_and_reactions(std::vector<ChatMessage>& messages) {
    const std::string own = me();
    for (ChatMessage& m : messages) {
        if (!m.reply_to.empty()) {
            // A quoted message that is not cached gives no row and is no error; the message still
            // carries its reply_to id.
            VRK_TRY_ASSIGN(
                m.reply,
                conn_.query_optional("SELECT event_id, sender, sender_name, kind, body, file_name, "
                                     "deleted FROM messages WHERE event_id = ?1",
                                     {m.reply_to}, reply_from_row));
        }
        struct Reaction {
            std::string key;
            std::string sender;
        };
        // Time order decides both the order of the groups and that of the senders within each.
        VRK_TRY_ASSIGN(
            auto reactions,
            conn_.query_rows("SELECT key, sender FROM reactions WHERE target = ?1 ORDER BY ts",
                             {m.event_id}, [](const Row& r) {
                                 return Reaction{r.text(0), r.text(1)};
                             }));
        for (auto& reaction : reactions)
            add_reaction(m.reactions, std::move(reaction.key), std::move(reaction.sender), own);
    }
    return {};
}

// The condition is pasted into the statement as text, WHERE included, so values belong in the
// params. As with the attaching step, the caller holds the connection.
Result<std::vector<ChatMessage>> ChatStore::read_messages(
    std::string_view condition, std::initializer_list<store::SqlParam> params) {
    return conn_.query_rows(std::string(kMessageColumns) + std::string(condition), params,
                            message_from_row);
}

// Up to limit messages at or before ts and up to limit after it, oldest first. For times 10 to 60
// in steps of ten, ts 30 and limit 2, the first query gives 30, 20, reversed to 20, 30, and the
// second adds 40, 50. The conditions <= and > split the room, so no message comes twice.
Result<std::vector<ChatMessage>> ChatStore::messages_around(std::string_view room_id,
                                                            std::int64_t ts, std::int64_t limit) {
    // Held until the return, over both halves and the replies and reactions.
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto page, read_messages("WHERE m.room_id = ?1 AND m.ts <= ?2 "
                                            "ORDER BY m.ts DESC LIMIT ?3",
                                            {room_id, ts, limit}));
    // Descending order was needed for LIMIT to keep the messages nearest to ts; the page itself
    // runs forward in time.
    std::reverse(page.begin(), page.end());
    VRK_TRY_ASSIGN(auto after, read_messages("WHERE m.room_id = ?1 AND m.ts > ?2 "
                                             "ORDER BY m.ts ASC LIMIT ?3",
                                             {room_id, ts, limit}));
    page.insert(page.end(), std::make_move_iterator(after.begin()),
                std::make_move_iterator(after.end()));
    VRK_TRY(attach_reply_and_reactions(page));
    return page;
}

// The bound is strict, so the time of the oldest message shown can be passed to get the page
// before it. No bound means the newest page: for times 10 to 50 and limit 2 that is 40, 50, and
// before 40 it is 20, 30.
Result<std::vector<ChatMessage>> ChatStore::messages_before(std::string_view room_id,
                                                            std::optional<std::int64_t> before,
                                                            std::int64_t limit) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto page, read_messages("WHERE m.room_id = ?1 AND m.ts < ?2 "
                                            "ORDER BY m.ts DESC LIMIT ?3",
                                            {room_id, before.value_or(INT64_MAX), limit}));
    std::reverse(page.begin(), page.end());
    VRK_TRY(attach_reply_and_reactions(page));
    return page;
}

// None when the message is not cached; an error only when a query fails.
Result<std::optional<ChatMessage>> ChatStore::message(std::string_view event_id) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto found, read_messages("WHERE m.event_id = ?1", {event_id}));
    if (found.empty()) return std::optional<ChatMessage>();
    VRK_TRY(attach_reply_and_reactions(found));
    return std::optional<ChatMessage>(std::move(found.front()));
}

// A message blanked by a deletion still has its row, so it is found, with an empty file name and
// media.
Result<std::optional<FileInfo>> ChatStore::file_info(std::string_view event_id) {
    auto held = hold_conn();
    return conn_.query_optional("SELECT file_name, mime, media FROM messages WHERE event_id = ?1",
                                {event_id}, [](const Row& r) {
                                    return FileInfo{r.text(0), r.text(1), r.text(2)};
                                });
}

// Unlike file_info, a message that is not cached gives an empty MediaOf, which looks the same as a
// message without media.
Result<MediaOf> ChatStore::media_of(std::string_view event_id) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto found, conn_.query_optional(
                                   "SELECT media, media_meta FROM messages WHERE event_id = ?1",
                                   {event_id}, [](const Row& r) {
                                       return MediaOf{r.text(0), r.text(1)};
                                   }));
    return found.value_or(MediaOf{});
}

// Counts deleted messages too, whereas the room list takes its last line from the newest message
// not deleted.
Result<std::optional<LastMessage>> ChatStore::last_message(std::string_view room_id) {
    auto held = hold_conn();
    return conn_.query_optional(
        "SELECT event_id, ts FROM messages WHERE room_id = ?1 ORDER BY ts DESC LIMIT 1", {room_id},
        [](const Row& r) {
            return LastMessage{r.text(0), r.integer(1)};
        });
}

}  // namespace vrk::chat
