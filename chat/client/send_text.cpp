// Sending a text message: its content with the reply and the mentions, the
// send itself and the cache row. Recording is record_sent.cpp; inviting a
// direct chat's partner back is direct_chats.cpp.
#include <algorithm>

#include "chat/client/direct_chats.hpp"
#include "chat/client/sent_messages.hpp"
#include "chat/matrix/identifiers.hpp"

namespace vrk::chat {

namespace {

// Builds a text message's content, sends it and records it as the user's own. text_message_content
// needs no client and runs before any request, so a malformed reply id ends send_text with nobody
// invited and nothing sent. The mentions list mixes user ids with this room mark, which must match
// a whole entry.
constexpr std::string_view kRoomMention = "@room";

}  // namespace

Result<json::Value> text_message_content(std::string_view text, std::string_view reply_to,
                                         const std::vector<std::string>& mentions) {
    json::Value content = matrix::message_content("m.text", text);
    if (!reply_to.empty()) {
        if (auto fault = matrix::event_id_fault(reply_to)) return CoreError::chat(std::move(*fault));
        matrix::add_reply(content, reply_to);
    }
    const bool room = std::ranges::find(mentions, kRoomMention) != mentions.end();
    std::vector<std::string> users;
    // Entries that are neither a user id nor the room mark are dropped without an error.
    std::ranges::copy_if(mentions, std::back_inserter(users), [](const std::string& m) { return matrix::is_user_id(m); });
    // std::unique removes only neighbouring duplicates, hence the sort: b, a, b becomes a, b, b
    // and then a, b.
    std::ranges::sort(users);
    users.erase(std::unique(users.begin(), users.end()), users.end());
    // The key is left out when nobody is named. With the room mark alone it is {"room": true}
    // without "user_ids", a form mentions_include accepts.
    if (room || !users.empty()) {
        json::Value named = json::Value::object();
        if (!users.empty()) named["user_ids"] = users;
        if (room) named["room"] = true;
        content["m.mentions"] = std::move(named);
    }
    return content;
}

boost::asio::awaitable<Result<ChatMessage>> send_text(ChatClient client, std::string room_id, std::string text,
                                                      std::optional<std::string> reply_to,
                                                      std::vector<std::string> mentions) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    const std::string reply = reply_to.value_or("");
    auto content = text_message_content(text, reply, mentions);
    if (!content) co_return content.error();
    co_await reinvite_dm_peer(client, room_id);
    auto sent = co_await client.matrix().send(room_id, "m.room.message", std::move(*content));
    if (!sent) co_return CoreError::chat(sent.error().text());
    // text can be moved now because the content was built from it earlier; reply is stored so the
    // row names the same message as the content sent.
    co_return record_sent_message(client, SentMessage{.event_id = std::move(*sent),
                                                      .room_id = room_id,
                                                      .kind = "text",
                                                      .body = std::move(text),
                                                      .reply_to = reply});
}

}  // namespace vrk::chat
