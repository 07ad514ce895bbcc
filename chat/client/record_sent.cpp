// Recording a message the user has just sent in the chat cache, at once and
// as the user's own. Sending it is each sending path's.
#include "chat/client/sent_messages.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::chat {

Result<ChatMessage> cached_message(const ChatClient& client, const std::string& event_id) {
    auto found = client.cache().message(event_id);
    if (!found) return found.error();
    if (!*found) return CoreError::not_found("сообщение");
    return std::move(**found);
}

Result<ChatMessage> record_sent_message(const ChatClient& client, SentMessage sent) {
    const std::string own = client.own_user_id();
    if (own.empty()) return CoreError::chat("нет сессии");
    const std::string own_name = client.member_display_name(sent.room_id, own);
    const std::string event_id = sent.event_id;
    auto stored = client.cache().insert_message(sent_message_row(std::move(sent), own, own_name, time::unix_ms_now()));
    if (!stored) return stored.error();
    client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
    return cached_message(client, event_id);
}

}  // namespace vrk::chat
