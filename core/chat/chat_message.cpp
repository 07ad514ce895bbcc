/*
 * Turns a chat message, its reply preview and its reaction groups into JSON objects through the
 * shared writer. Each object is opened, filled and closed in one chain with no condition on a
 * field, so an unset value is handed to the writer like a set one.
 */
#include "core/chat/chat_message.hpp"

#include "core/json/writer.hpp"

namespace vrk::chat {

void write_json(json::Writer& w, const ReplyPreview& reply) {
    w.begin_object()
        .field("eventId", reply.event_id)
        .field("sender", reply.sender)
        .field("senderName", reply.sender_name)
        .field("text", reply.text)
        .field("kind", reply.kind)
        .end_object();
}

void write_json(json::Writer& w, const ReactionGroup& group) {
    w.begin_object()
        .field("key", group.key)
        .field("count", group.count)
        .field("mine", group.mine)
        .field("senders", group.senders)
        .end_object();
}

// The key names are spelled out by hand: renaming a member leaves the JSON alone, while changing a
// key changes what the front end has to read. The mail, mediaMeta and fwd texts are passed as the
// strings they are stored in, without being parsed here.
void write_json(json::Writer& w, const ChatMessage& m) {
    w.begin_object()
        .field("eventId", m.event_id)
        .field("roomId", m.room_id)
        .field("sender", m.sender)
        .field("senderName", m.sender_name)
        .field("ts", m.ts)
        .field("kind", m.kind)
        .field("body", m.body)
        .field("fileName", m.file_name)
        .field("mime", m.mime)
        .field("size", m.size)
        .field("mine", m.mine)
        .field("readBy", m.read_by)
        .field("replyTo", m.reply_to)
        .field("reply", m.reply)
        .field("edited", m.edited)
        .field("deleted", m.deleted)
        .field("reactions", m.reactions)
        .field("mention", m.mention)
        .field("mail", m.mail)
        .field("mediaMeta", m.media_meta)
        .field("transcript", m.transcript)
        .field("fwd", m.fwd)
        .end_object();
}

}  // namespace vrk::chat
