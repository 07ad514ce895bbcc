// Making the Matrix client of one mailbox: its state folder and its
// homeserver. Signing it in or restoring a session is the connection's.
#include "chat/client/chat_client.hpp"

#include "platform/private_files.hpp"

namespace vrk::chat {

Result<std::shared_ptr<matrix::MatrixClient>> ChatClient::build(const std::filesystem::path& store_dir,
                                                                std::string_view homeserver,
                                                                std::optional<std::string> passphrase,
                                                                matrix::ConnectionOptions options) {
    // The folder first, so that a folder we cannot make reads as what it is
    // and not as a client fault.
    if (auto failed = platform::create_private_folders(store_dir)) return CoreError::io(std::move(*failed));
    options.homeserver = std::string(homeserver);
    auto client = matrix::build_client(std::move(options), store_dir, std::move(passphrase));
    if (!client) return CoreError::chat("не удалось подготовить клиент чатов: " + client.error().text());
    return std::move(client).value();
}

}  // namespace vrk::chat
