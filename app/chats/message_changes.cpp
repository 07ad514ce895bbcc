/*
 * Carries out edits, deletions and reaction toggles as coroutines of one shape: find the mailbox's
 * client, check the room and the event id, send the request, apply the result to the cache,
 * announce the room. Each step returns early on failure, so the announcement is made only after
 * both the server and the cache have accepted the change. The ChatState is borrowed by reference
 * and the ids are taken by value, so the ids live in the coroutine's frame across the network
 * wait.
 */
#include "app/chats/message_changes.hpp"

#include "chat/client/chat_client.hpp"
#include "chat/matrix/identifiers.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::chats {
namespace {

// Turns the optional fault of the identifier check into a Status, so callers can return it
// unchanged. No fault means success.
Status valid_event_id(std::string_view event_id) {
    if (auto fault = chat::matrix::event_id_fault(event_id)) return CoreError::chat(*fault);
    return {};
}

// Takes the room id by value because it ends up inside the notice. Callers move theirs in, which
// makes this the last use of it.
void announce(const chat::ChatClient& client, std::string room_id) {
    client.notify(chat::ChatNotice{chat::ChatNotice::MessagesChanged{std::move(room_id)}});
}

}  // namespace

boost::asio::awaitable<Status> edit_chat_message(ChatState& cs, std::string account_id, std::string room_id,
                                                 std::string event_id, std::string text) {
    // The trimmed copy is what gets sent and cached, so both hold the same text. Leading white
    // space survives: "  hi  " becomes "  hi". The trim at the start serves the blank check alone.
    const std::string body(text::trim_end(text));
    if (text::trim_start(body).empty())
        co_return CoreError::chat("пустое сообщение — чтобы убрать его, выберите «Удалить»");
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    auto cached = client->cache().message(event_id);
    if (!cached) co_return cached.error();
    // The lookup can succeed and still find nothing, so the inner optional is tested before the
    // message is read. A missing, foreign or already deleted message gets the same refusal.
    if (!*cached || !(*cached)->mine || (*cached)->deleted)
        co_return CoreError::chat("исправлять можно только свои сообщения");
    if (auto room = client->room_by_id(room_id); !room) co_return room.error();
    if (auto valid = valid_event_id(event_id); !valid) co_return valid;
    // Plain text whatever the message was: a file's edit replaces its caption.
    auto content = chat::matrix::edit_content(event_id, chat::matrix::message_content("m.text", body));
    auto sent = co_await client->matrix().send(room_id, "m.room.message", std::move(content));
    if (!sent) co_return CoreError::chat(sent.error().text());
    // The cached original takes the new text under its own event id; the id of the edit event just
    // sent is not needed.
    if (auto applied = client->cache().apply_edit(event_id, body, time::unix_ms_now()); !applied)
        co_return applied.error();
    announce(*client, std::move(room_id));
    co_return Status{};
}

boost::asio::awaitable<Status> delete_chat_message(ChatState& cs, std::string account_id, std::string room_id,
                                                   std::string event_id) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    // Ownership is not checked here, unlike in an edit. Only the room and the form of the id are
    // verified before the request goes out.
    if (auto room = client->room_by_id(room_id); !room) co_return room.error();
    if (auto valid = valid_event_id(event_id); !valid) co_return valid;
    auto redacted = co_await client->matrix().redact(room_id, event_id, "");
    if (!redacted) co_return CoreError::chat("не удалось удалить: " + redacted.error().text());
    if (auto applied = client->cache().apply_redaction(event_id, time::unix_ms_now()); !applied)
        co_return applied.error();
    announce(*client, std::move(room_id));
    co_return Status{};
}

boost::asio::awaitable<Status> toggle_chat_reaction(ChatState& cs, std::string account_id, std::string room_id,
                                                    std::string event_id, std::string key) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    if (auto room = client->room_by_id(room_id); !room) co_return room.error();
    // Only what the cache knows is seen: a reaction given on another device
    // and not synchronised yet is sent once more.
    auto own = client->cache().find_reaction(event_id, key);
    // Two layers: the outer one is the lookup's success, the inner one is the event id of the
    // user's own reaction, if there is one.
    if (!own) co_return own.error();
    if (*own) {
        if (auto valid = valid_event_id(**own); !valid) co_return valid;
        // What is redacted is the reaction's own event, not the message it belongs to; redacting
        // `event_id` here would delete the message.
        auto redacted = co_await client->matrix().redact(room_id, **own, "");
        if (!redacted) co_return CoreError::chat(redacted.error().text());
        if (auto applied = client->cache().apply_redaction(**own, time::unix_ms_now()); !applied)
            co_return applied.error();
    } else {
        if (auto valid = valid_event_id(event_id); !valid) co_return valid;
        auto sent = co_await client->matrix().send(room_id, "m.reaction",
                                                   chat::matrix::reaction_content(event_id, key));
        if (!sent) co_return CoreError::chat(sent.error().text());
        // Stored under the id the send returned, with the user as its sender. The next toggle
        // finds that id through find_reaction and takes this very reaction back.
        if (auto stored = client->cache().insert_reaction(*sent, room_id, event_id, key, client->own_user_id(),
                                                          time::unix_ms_now());
            !stored)
            co_return stored.error();
    }
    announce(*client, std::move(room_id));
    co_return Status{};
}

}  // namespace vrk::chats
