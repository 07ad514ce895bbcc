#include "app/chats/chat_state.hpp"

#include <algorithm>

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

void ChatState::forget_mailbox(std::string_view account_id) {
    const std::string rooms = std::string(account_id) + "|";
    const auto of_mailbox = [&](const std::string& key) { return key.starts_with(rooms); };
    std::lock_guard lock(chat_list_mu_);
    chat_list_.skipped.erase(std::string(account_id));
    std::erase_if(chat_list_.muted, of_mailbox);
    std::erase_if(chat_list_.favorite, of_mailbox);
    std::erase_if(chat_list_.pinned, of_mailbox);
}

void ChatState::reset(bool forget_server) {
    {
        std::lock_guard lock(chat_list_mu_);
        chat::ChatsFile fresh;
        if (!forget_server) fresh.default_service = std::move(chat_list_.default_service);
        chat_list_ = std::move(fresh);
    }
    save_chat_list();
}

std::vector<ChatBoxStatus> ChatState::statuses(const std::vector<ChatMailbox>& mailboxes) const {
    std::vector<ChatBoxStatus> answer;
    answer.reserve(mailboxes.size());
    std::lock_guard status_lock(status_mu_);
    std::lock_guard list_lock(chat_list_mu_);
    for (const auto& box : mailboxes) {
        if (auto kept = statuses_.find(box.account_id); kept != statuses_.end()) {
            answer.push_back(kept->second);
            continue;
        }
        ChatBoxStatus made;
        made.account_id = box.account_id;
        made.email = box.email;
        if (auto skip = chat_list_.skipped.find(box.account_id); skip != chat_list_.skipped.end() && !skip->second.manual) {
            made.state = "none";
            made.error = skip->second.reason;
        }
        answer.push_back(std::move(made));
    }
    return answer;
}

void ChatState::update_status(const std::string& account_id, const std::function<void(ChatBoxStatus&)>& change) {
    std::lock_guard lock(status_mu_);
    auto [entry, added] = statuses_.try_emplace(account_id);
    if (added) entry->second.account_id = account_id;
    change(entry->second);
}

std::string chat_cache_file_name(std::string_view account_id) {
    std::string name;
    for (std::size_t i = 0; i < account_id.size();) {
        const auto c = static_cast<unsigned char>(account_id[i]);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name.push_back(kept ? static_cast<char>(c) : '_');
        // One "_" for a whole character, however many bytes it takes.
        std::size_t length = 1;
        if (c >= 0xF0) length = 4;
        else if (c >= 0xE0) length = 3;
        else if (c >= 0xC0) length = 2;
        i += std::min(length, account_id.size() - i);
    }
    return name + ".sqlite";
}

}  // namespace vrk::chats
