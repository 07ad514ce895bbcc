/*
 * Turns the given data into bytes on the blocking pool, checks their size, sends them through the
 * mailbox's client and corrects the names in the resulting message. Each step returns its error at
 * once, so an unreadable or oversized file never reaches the client.
 */
#include "app/chats/chat_file_sending.hpp"

#include "app/chats/chat_name_resolver.hpp"
#include "app/commands/staged_uploads.hpp"
#include "chat/client/chat_media.hpp"

namespace vrk::chats {

boost::asio::awaitable<Result<chat::ChatMessage>> send_chat_file(const shell::AppHandle& app, shell::AppState& state,
                                                                 ChatState& cs, std::string account_id,
                                                                 std::string room_id, std::string name,
                                                                 std::string mime, std::string data) {
    auto* uploads = app.managed().find<commands::StagedUploads>();
    auto read = co_await app.runtime().run_blocking([&] { return commands::attachment_bytes(uploads, data); });
    if (!read) co_return CoreError::chat(read.error().text());
    // A file of exactly 104,857,600 bytes still passes; one byte more is refused.
    if (read->size() > kChatFileBytesAtMost) co_return CoreError::chat("файл больше 100 МБ");
    std::string bytes(read->begin(), read->end());
    // Clearing alone keeps the capacity; shrinking asks for it back, so that two copies of a large
    // file are not held during the upload.
    read->clear();
    read->shrink_to_fit();

    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    auto sent = co_await chat::send_file(*client, std::move(room_id), std::move(name), std::move(mime),
                                         std::move(bytes));
    if (!sent) co_return sent.error();
    // The resolver works on the store, hence the blocking pool; it changes the message in place
    // before it is moved out.
    co_return co_await app.runtime().run_blocking([&] {
        ChatNameResolver(state.store()).correct(*sent);
        return std::move(*sent);
    });
}

}  // namespace vrk::chats
