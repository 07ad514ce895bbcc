/*
 * Answers the calls that read and change the messages of a room by handing each one to app/chats.
 * The bodies take managed state by reference and their arguments by value, so a coroutine's frame
 * owns its strings until it moves them into the function it awaits. The bodies check no argument
 * and look up no chat client: an error from app/chats travels back unchanged in the Status or
 * Result that becomes the reply. The registration at the end ties each body to its command name
 * and to the keys its arguments are read from.
 */
#include "app/commands/chat_message_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chats/chat_file_sending.hpp"
#include "app/chats/chat_files.hpp"
#include "app/chats/message_changes.hpp"
#include "app/chats/message_pages.hpp"
#include "app/chats/read_marks.hpp"

namespace vrk::commands {
namespace {

using chats::ChatState;
using shell::AppHandle;
using shell::AppState;

// The page readers are plain functions: they run as blocking jobs.
Result<std::vector<chat::ChatMessage>> chat_messages(AppState& state, ChatState& cs, std::string account_id,
                                                     std::string room_id, std::optional<std::int64_t> before,
                                                     std::optional<std::int64_t> limit) {
    // A missing key or a null arrives as nullopt for before and limit and is passed on as it is;
    // no default or bound is applied here.
    return chats::chat_message_page(state, cs, account_id, room_id, before, limit);
}

// Unlike the two optionals of chat_messages, ts is a plain integer, so a call without that key is
// refused while decoding and the body does not run.
Result<std::vector<chat::ChatMessage>> chat_messages_around(AppState& state, ChatState& cs, std::string account_id,
                                                            std::string room_id, std::int64_t ts) {
    return chats::chat_messages_around(state, cs, account_id, room_id, ts);
}

// The result has two layers: an error fails the call, while an empty optional is still a success
// and is answered as a value.
Result<std::optional<chat::ChatMessage>> chat_message_get(AppState& state, ChatState& cs, std::string account_id,
                                                          std::string event_id) {
    return chats::chat_message(state, cs, account_id, event_id);
}

// A Status carries no data, so success is answered with a JSON null and failure with the error's
// text.
boost::asio::awaitable<Status> chat_edit(ChatState& cs, std::string account_id, std::string room_id,
                                         std::string event_id, std::string text) {
    co_return co_await chats::edit_chat_message(cs, std::move(account_id), std::move(room_id), std::move(event_id),
                                                std::move(text));
}

boost::asio::awaitable<Status> chat_delete(ChatState& cs, std::string account_id, std::string room_id,
                                           std::string event_id) {
    co_return co_await chats::delete_chat_message(cs, std::move(account_id), std::move(room_id), std::move(event_id));
}

boost::asio::awaitable<Status> chat_react(ChatState& cs, std::string account_id, std::string room_id,
                                          std::string event_id, std::string key) {
    co_return co_await chats::toggle_chat_reaction(cs, std::move(account_id), std::move(room_id),
                                                   std::move(event_id), std::move(key));
}

boost::asio::awaitable<Status> chat_mark_read(ChatState& cs, std::string account_id, std::string room_id) {
    co_return co_await chats::mark_chat_room_read(cs, std::move(account_id), std::move(room_id));
}

boost::asio::awaitable<Status> chat_typing(ChatState& cs, std::string account_id, std::string room_id, bool typing) {
    co_return co_await chats::send_chat_typing(cs, std::move(account_id), std::move(room_id), typing);
}

// Shares its loader with chat_media and differs only in the last argument, so a change to
// chat_media_data_url affects both commands.
boost::asio::awaitable<Result<std::string>> chat_image(AppHandle& app, ChatState& cs, std::string account_id,
                                                       std::string event_id) {
    co_return co_await chats::chat_media_data_url(app, cs, std::move(account_id), std::move(event_id),
                                                  chats::kChatImages);
}

boost::asio::awaitable<Result<std::string>> chat_media(AppHandle& app, ChatState& cs, std::string account_id,
                                                       std::string event_id) {
    co_return co_await chats::chat_media_data_url(app, cs, std::move(account_id), std::move(event_id),
                                                  chats::kChatMedia);
}

boost::asio::awaitable<Result<std::string>> chat_open_file(AppHandle& app, ChatState& cs, std::string account_id,
                                                           std::string event_id, bool save) {
    co_return co_await chats::open_chat_file(app, cs, std::move(account_id), std::move(event_id), save);
}

// `tmp` names the upload in progress reports, which the HTTP client cannot
// give: it is accepted and left unused.
boost::asio::awaitable<Result<chat::ChatMessage>> chat_send_file(AppHandle& app, AppState& state, ChatState& cs,
                                                                 std::string account_id, std::string room_id,
                                                                 std::string name, std::string mime, std::string data,
                                                                 std::optional<std::string> /*tmp*/) {
    // The file's content is moved from the decoded call into this frame and from there into the
    // awaited function, so a large payload is not duplicated on the way.
    co_return co_await chats::send_chat_file(app, state, cs, std::move(account_id), std::move(room_id),
                                             std::move(name), std::move(mime), std::move(data));
}

}  // namespace

// The keys are matched by position to the parameters that are arguments, and AppHandle, AppState
// and ChatState are skipped in the count. In chat_open_file, for example, save is the body's fifth
// parameter but the third argument, so it reads the third key. Reordering a body's parameters
// means reordering its keys here.
void register_chat_message_commands(CommandTable& table) {
    table.async<"chat_messages", "accountId", "roomId", "before", "limit">(chat_messages);
    table.async<"chat_messages_around", "accountId", "roomId", "ts">(chat_messages_around);
    table.async<"chat_message_get", "accountId", "eventId">(chat_message_get);
    table.async<"chat_edit", "accountId", "roomId", "eventId", "text">(chat_edit);
    table.async<"chat_delete", "accountId", "roomId", "eventId">(chat_delete);
    table.async<"chat_react", "accountId", "roomId", "eventId", "key">(chat_react);
    table.async<"chat_mark_read", "accountId", "roomId">(chat_mark_read);
    table.async<"chat_typing", "accountId", "roomId", "typing">(chat_typing);
    table.async<"chat_image", "accountId", "eventId">(chat_image);
    table.async<"chat_media", "accountId", "eventId">(chat_media);
    table.async<"chat_open_file", "accountId", "eventId", "save">(chat_open_file);
    // The unused tmp is still the sixth argument of the body, so its key has to stay in the list;
    // being optional, it may be absent from a call.
    table.async<"chat_send_file", "accountId", "roomId", "name", "mime", "data", "tmp">(chat_send_file);
}

}  // namespace vrk::commands
