#include "app/chats/chat_state.hpp"

#include "app/startup/rebuildable_files.hpp"
#include "core/log/module_log.hpp"
#include "core/time/unix_time.hpp"
#include "platform/private_files.hpp"

namespace vrk::chats {

Result<std::shared_ptr<ChatState>> ChatState::load(const std::filesystem::path& data_folder, std::int64_t now_ms) {
    if (auto failed = platform::create_private_folders(data_folder / kChatCacheFolder)) return CoreError::io(*failed);
    std::function<Result<chat::ChatsFile>(std::string_view)> read = chat::read_chats_file;
    auto chat_list = startup::read_rebuildable_file(data_folder / kChatListFile, read);
    return std::make_shared<ChatState>(data_folder, chat_list.value_or(chat::ChatsFile{}), now_ms);
}

Result<std::shared_ptr<ChatState>> ChatState::load(const std::filesystem::path& data_folder) {
    return load(data_folder, time::unix_ms_now());
}

chat::ChatsFile ChatState::chat_list() const {
    std::lock_guard lock(chat_list_mu_);
    return chat_list_;
}

std::string ChatState::server_url() const {
    std::lock_guard lock(chat_list_mu_);
    return chat_list_.default_service;
}

void ChatState::save_chat_list() const {
    const std::string text = chat::chats_file_text(chat_list());
    if (auto failed = platform::write_private_file(data_dir_ / kChatListFile, text))
        log::module_logger("vrk_lib")->debug("{}", *failed);
}

}  // namespace vrk::chats
