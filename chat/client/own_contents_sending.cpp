// Sending mail cards, meeting protocols and forwards; see own_contents_sending.hpp.
#include "chat/client/own_contents_sending.hpp"

#include <algorithm>

#include "chat/client/content_keys.hpp"
#include "chat/client/direct_chats.hpp"
#include "chat/client/forwarding.hpp"
#include "chat/client/sent_contents.hpp"
#include "chat/client/sent_messages.hpp"

namespace vrk::chat {

namespace {

// The three sendings share one path: check the room, send the content, record the row, attach the
// extras, answer the row read back from the cache. The order is fixed because the homeserver's
// answer gives the event id that both the row and its extras are stored under. Each failure ends
// the coroutine with its error, so an error from a step after the send does not mean the message
// stayed unsent. Forwarding puts cached_row and forward_content in front, to load the source and
// build its new content.
boost::asio::awaitable<Result<std::string>> send_content(const ChatClient& client, const std::string& room_id,
                                                         json::Value content) {
    auto sent = co_await client.matrix().send(room_id, "m.room.message", std::move(content));
    if (!sent) co_return CoreError::chat(sent.error().text());
    co_return std::move(*sent);
}

// The forwarding rules read the cached message as its row, media included.
Result<MessageRow> cached_row(const ChatClient& client, const std::string& event_id) {
    // Goes first because it turns an uncached id into the not-found error; media and media_meta
    // then come from a second read.
    auto message = cached_message(client, event_id);
    if (!message) return message.error();
    auto media = client.cache().media_of(event_id);
    if (!media) return media.error();
    MessageRow row;
    row.event_id = message->event_id;
    row.room_id = message->room_id;
    row.sender = message->sender;
    row.sender_name = message->sender_name;
    row.ts = message->ts;
    row.kind = message->kind;
    row.body = message->body;
    row.file_name = message->file_name;
    row.mime = message->mime;
    // The row's size is unsigned, so a negative cached size is raised to 0 first; -1 cast directly
    // would become 18446744073709551615.
    row.size = static_cast<std::uint64_t>(std::max<std::int64_t>(message->size, 0));
    row.media = media->media;
    row.mine = message->mine;
    row.reply_to = message->reply_to;
    row.deleted = message->deleted;
    row.mention = message->mention;
    row.mail = message->mail;
    row.media_meta = media->media_meta;
    row.fwd = message->fwd;
    return row;
}

// Kinds that forward as new text are built from the cached row without a request. For the others
// the original event is fetched from the room it was cached in, not the target room.
boost::asio::awaitable<Result<json::Value>> forward_content(const ChatClient& client, const MessageRow& source) {
    if (forwards_as_new_text(source.kind)) co_return forwarded_text_content(source);
    auto event = co_await client.matrix().event(source.room_id, source.event_id);
    if (!event) co_return forward_source_failed(event.error().text());
    co_return forwarded_event_content(event->raw, source);
}

}  // namespace

boost::asio::awaitable<Result<ChatMessage>> send_mail_card(ChatClient client, std::string room_id, json::Value card,
                                                           std::string note) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    // Nothing is read from the outcome here, so the send follows whether or not the partner could
    // be invited.
    co_await reinvite_dm_peer(client, room_id);
    json::Value content = mail_card_content(card, note);
    // Copied out before content is moved into send_content, so the cached row holds the same text
    // that was sent.
    std::string body = content["body"].get<std::string>();
    auto event_id = co_await send_content(client, room_id, std::move(content));
    if (!event_id) co_return event_id.error();
    auto recorded = record_sent_message(
        client, SentMessage{.event_id = *event_id, .room_id = room_id, .kind = "text", .body = std::move(body)});
    if (!recorded) co_return recorded.error();
    // Must follow record_sent_message, which inserts the row this card is attached to.
    if (auto stored = client.cache().set_mail_ref(*event_id, card.dump()); !stored) co_return stored.error();
    co_return cached_message(client, *event_id);
}

boost::asio::awaitable<Result<ChatMessage>> publish_protocol(ChatClient client, std::string room_id, std::string text,
                                                             json::Value card) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    auto event_id = co_await send_content(client, room_id, protocol_content(text, card));
    if (!event_id) co_return event_id.error();
    // text is moved only here, after protocol_content has used it.
    auto recorded = record_sent_message(
        client, SentMessage{.event_id = *event_id, .room_id = room_id, .kind = "protocol", .body = std::move(text)});
    if (!recorded) co_return recorded.error();
    if (auto stored = client.cache().set_media(*event_id, "", card.dump()); !stored) co_return stored.error();
    co_return cached_message(client, *event_id);
}

boost::asio::awaitable<Result<ChatMessage>> forward_message(ChatClient client, std::string event_id,
                                                            std::string room_id) {
    auto source = cached_row(client, event_id);
    if (!source) co_return source.error();
    // Runs before the invitation and the fetch, so a refused forward has no effect on the target
    // room.
    if (auto allowed = check_forwardable(*source); !allowed) co_return allowed.error();
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    co_await reinvite_dm_peer(client, room_id);
    auto content = co_await forward_content(client, *source);
    if (!content) co_return content.error();
    // Taken before the content is moved away. The row thus stores the very marker that was sent.
    const std::string marker = (*content)[kForwardKey].dump();
    auto sent = co_await send_content(client, room_id, std::move(*content));
    if (!sent) co_return sent.error();
    // Kind, text and file fields are the source's, while record_sent_message supplies the user as
    // sender and the current time. reply_to is not passed on, so forwarding a reply does not
    // record another reply.
    auto recorded = record_sent_message(client, SentMessage{.event_id = *sent,
                                                            .room_id = room_id,
                                                            .kind = source->kind,
                                                            .body = source->body,
                                                            .file_name = source->file_name,
                                                            .mime = source->mime,
                                                            .size = source->size});
    if (!recorded) co_return recorded.error();
    // Media, its metadata and the mail card are copied from the source, but the marker is the new
    // one, not source->fwd.
    if (auto stored = client.cache().set_message_extras(*sent, source->media, source->media_meta, source->mail, marker);
        !stored)
        co_return stored.error();
    co_return cached_message(client, *sent);
}

}  // namespace vrk::chat
