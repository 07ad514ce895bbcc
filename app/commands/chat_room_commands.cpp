/*
 * Carries out the calls that send into rooms, change them or post to the chat service. Most bodies
 * follow one path: check what can be checked locally, get the account's client from ChatState,
 * return its error if there is none, then await a function of app/chats or the chat client with
 * the arguments moved in. The two commands that open a direct chat or create a group pass
 * ChatState itself on instead, because their account is optional. The client is a local of the
 * coroutine, so it stays alive in the frame until the awaited work ends.
 */
#include "app/commands/chat_room_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/chats/chat_state.hpp"
#include "app/chats/history_backfill.hpp"
#include "app/chats/room_membership.hpp"
#include "app/chats/room_opening.hpp"
#include "app/chats/service_pass_through.hpp"
#include "chat/client/chat_media.hpp"
#include "chat/client/chat_removal.hpp"
#include "chat/client/own_contents_sending.hpp"
#include "chat/client/sent_messages.hpp"
#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;
using chats::ChatState;
using records::GroupCreated;

// The largest recording the page may send, 50 MiB.
constexpr std::size_t kLargestRecording = 52'428'800;

// Leading white space may be an indent the user meant; trailing never is.
awaitable<Result<chat::ChatMessage>> chat_send(ChatState& cs, std::string account_id, std::string room_id,
                                               std::string text, std::optional<std::string> reply_to,
                                               std::optional<std::vector<std::string>> mentions) {
    // This is a view into text, which lives in the coroutine's frame; it is copied into a string
    // of its own for the send. A text of "  a \n" goes out as "  a", and one of blanks alone
    // becomes empty and is refused before any client is looked up.
    const std::string_view kept = text::trim_end(text);
    if (kept.empty()) co_return CoreError::chat("пустое сообщение");
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    // An empty id counts as no reply, so send_text gets either nullopt or a non-empty event id.
    // Missing mentions likewise become an empty list.
    if (reply_to && reply_to->empty()) reply_to.reset();
    co_return co_await chat::send_text(*client, std::move(room_id), std::string(kept), std::move(reply_to),
                                       mentions.value_or(std::vector<std::string>{}));
}

awaitable<Result<chat::ChatMessage>> chat_send_media(ChatState& cs, std::string account_id, std::string room_id,
                                                     std::string name, std::string mime, std::string data,
                                                     std::string kind, json::Value meta) {
    std::string why;
    // The recording arrives as base64 text inside the JSON arguments. When decoding fails, why
    // holds the decoder's reason, which is appended to the error shown to the user.
    auto bytes = text::base64_decode(data, &why);
    if (!bytes) co_return CoreError::chat("запись не прочиталась: " + why);
    // The limit applies to the decoded bytes, so the check has to follow the decoding. Exactly
    // 52,428,800 bytes still pass and one more is refused; as base64 that largest recording is
    // about 69.9 million characters.
    if (bytes->size() > kLargestRecording) co_return CoreError::chat("запись больше 50 МБ");
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chat::send_media(*client, std::move(room_id), std::move(name), std::move(mime),
                                        std::string(bytes->begin(), bytes->end()), std::move(kind), std::move(meta));
}

awaitable<Result<std::int64_t>> chat_backfill(ChatState& cs, std::string account_id, std::string room_id) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::backfill_room(*client, std::move(room_id));
}

// The card is handed on as the JSON it came as, with no check of its shape here. The note is not
// optional: its key must be present, though the text may be empty.
awaitable<Result<chat::ChatMessage>> chat_send_mail(ChatState& cs, std::string account_id, std::string room_id,
                                                    json::Value card, std::string note) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chat::send_mail_card(*client, std::move(room_id), std::move(card), std::move(note));
}

// The account may be left out, in which case nullopt goes on to open_direct_chat; that is why no
// client is fetched here.
awaitable<Result<GroupCreated>> chat_open_dm(ChatState& cs, std::string email, std::optional<std::string> account_id) {
    co_return co_await chats::open_direct_chat(cs, std::move(account_id), std::move(email));
}

awaitable<Result<GroupCreated>> chat_create_group(ChatState& cs, std::optional<std::string> account_id,
                                                  std::string name, std::vector<std::string> emails) {
    co_return co_await chats::create_group(cs, std::move(account_id), std::move(name), std::move(emails));
}

awaitable<Result<std::vector<std::string>>> chat_invite(ChatState& cs, std::string account_id, std::string room_id,
                                                        std::vector<std::string> emails) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::invite_emails(*client, std::move(room_id), std::move(emails));
}

awaitable<Status> chat_accept(ChatState& cs, std::string account_id, std::string room_id) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::accept_invite(*client, std::move(room_id));
}

awaitable<Status> chat_leave(ChatState& cs, std::string account_id, std::string room_id) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chat::remove_chat(*client, std::move(room_id), false);
}

awaitable<Status> chat_kick(ChatState& cs, std::string account_id, std::string room_id, std::string user_id) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::kick_member(*client, std::move(room_id), std::move(user_id));
}

awaitable<Status> chat_rename(ChatState& cs, std::string account_id, std::string room_id, std::string name) {
    // The name is checked before the client is fetched, so a refused name is reported even for an
    // account without a client. What is sent is the value room_name_given returned, not the raw
    // argument.
    auto given = chats::room_name_given(name);
    if (!given) co_return given.error();
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::rename_room(*client, std::move(room_id), std::move(*given));
}

awaitable<Result<json::Value>> chat_service(ChatState& cs, std::string account_id, std::string path, json::Value body) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::post_chat_service(*client, std::move(path), std::move(body));
}

awaitable<Result<json::Value>> chat_scribe(ChatState& cs, std::string account_id, std::string op, json::Value body) {
    // An operation that is_scribe_operation does not know ends here, before the client lookup, and
    // nothing is posted.
    if (!chats::is_scribe_operation(op)) co_return CoreError::chat("неизвестное действие протоколиста");
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::post_scribe(*client, std::move(op), std::move(body));
}

// A missing items key and an explicit null both arrive as nullopt, so post_agenda cannot tell them
// apart.
awaitable<Result<json::Value>> chat_agenda(ChatState& cs, std::string account_id, std::string room_id,
                                           std::optional<json::Value> items) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    co_return co_await chats::post_agenda(*client, std::move(room_id), std::move(items));
}

}  // namespace

// Each key list follows the order of its body's arguments, leaving out ChatState, which is found
// by type and has no key.
void register_chat_room_commands(CommandTable& table) {
    table.async<"chat_send", "accountId", "roomId", "text", "replyTo", "mentions">(chat_send);
    table.async<"chat_send_media", "accountId", "roomId", "name", "mime", "data", "kind", "meta">(chat_send_media);
    table.async<"chat_backfill", "accountId", "roomId">(chat_backfill);
    table.async<"chat_send_mail", "accountId", "roomId", "card", "note">(chat_send_mail);
    // Here email comes first because the body declares it first, while chat_create_group starts
    // with accountId. Swapping two string keys would still compile and would put each value into
    // the wrong parameter.
    table.async<"chat_open_dm", "email", "accountId">(chat_open_dm);
    table.async<"chat_create_group", "accountId", "name", "emails">(chat_create_group);
    table.async<"chat_invite", "accountId", "roomId", "emails">(chat_invite);
    table.async<"chat_accept", "accountId", "roomId">(chat_accept);
    table.async<"chat_leave", "accountId", "roomId">(chat_leave);
    table.async<"chat_kick", "accountId", "roomId", "userId">(chat_kick);
    table.async<"chat_rename", "accountId", "roomId", "name">(chat_rename);
    table.async<"chat_service", "accountId", "path", "body">(chat_service);
    table.async<"chat_scribe", "accountId", "op", "body">(chat_scribe);
    table.async<"chat_agenda", "accountId", "roomId", "items">(chat_agenda);
}

}  // namespace vrk::commands
