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

std::string mailbox_file_key(std::string_view account_id) {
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
    return name;
}

std::string chat_cache_file_name(std::string_view account_id) { return mailbox_file_key(account_id) + ".sqlite"; }

std::vector<std::string> ChatState::own_user_ids() const {
    std::vector<std::string> ids;
    std::lock_guard lock(status_mu_);
    for (const auto& [id, status] : statuses_)
        if (!status.user_id.empty()) ids.push_back(status.user_id);
    return ids;
}

void ChatState::update_chat_list(const std::function<void(chat::ChatsFile&)>& change) {
    std::lock_guard lock(chat_list_mu_);
    change(chat_list_);
}

Result<chat::ChatClient> ChatState::client_for(const std::string& account_id) const {
    std::shared_lock lock(connections_mu_);
    auto it = connections_.find(account_id);
    if (it == connections_.end()) return CoreError::chat(kChatsNotConnected);
    return it->second.client;
}

bool ChatState::connected(const std::string& account_id) const {
    std::shared_lock lock(connections_mu_);
    return connections_.contains(account_id);
}

std::vector<std::pair<std::string, chat::ChatClient>> ChatState::connected_clients() const {
    std::vector<std::pair<std::string, chat::ChatClient>> clients;
    std::shared_lock lock(connections_mu_);
    for (const auto& [id, connection] : connections_) clients.emplace_back(id, connection.client);
    return clients;
}

std::optional<ChatConnection> ChatState::enter_connection(const std::string& account_id, ChatConnection connection) {
    std::unique_lock lock(connections_mu_);
    std::optional<ChatConnection> replaced;
    if (auto it = connections_.find(account_id); it != connections_.end()) {
        replaced = std::move(it->second);
        connections_.erase(it);
    }
    connections_.emplace(account_id, std::move(connection));
    return replaced;
}

std::optional<ChatConnection> ChatState::take_connection(const std::string& account_id) {
    std::unique_lock lock(connections_mu_);
    auto it = connections_.find(account_id);
    if (it == connections_.end()) return std::nullopt;
    std::optional<ChatConnection> taken(std::move(it->second));
    connections_.erase(it);
    return taken;
}

bool ChatState::begin_connecting(const std::string& account_id) {
    std::lock_guard lock(connecting_mu_);
    return connecting_.insert(account_id).second;
}

void ChatState::end_connecting(const std::string& account_id) {
    std::lock_guard lock(connecting_mu_);
    connecting_.erase(account_id);
}

bool ChatState::connecting(const std::string& account_id) const {
    std::lock_guard lock(connecting_mu_);
    return connecting_.contains(account_id);
}

std::optional<int> ChatState::begin_retry(const std::string& account_id) {
    std::lock_guard lock(retries_mu_);
    if (!pending_retries_.insert(account_id).second) return std::nullopt;
    return ++retry_counts_[account_id];
}

void ChatState::end_retry_wait(const std::string& account_id) {
    std::lock_guard lock(retries_mu_);
    pending_retries_.erase(account_id);
}

void ChatState::forget_retries(const std::string& account_id) {
    std::lock_guard lock(retries_mu_);
    retry_counts_.erase(account_id);
}

void ChatState::submit_code(const std::string& account_id, std::string code) {
    std::lock_guard lock(codes_mu_);
    submitted_codes_[account_id] = std::move(code);
}

std::optional<std::string> ChatState::take_submitted_code(const std::string& account_id) {
    std::lock_guard lock(codes_mu_);
    auto it = submitted_codes_.find(account_id);
    if (it == submitted_codes_.end()) return std::nullopt;
    std::string code = std::move(it->second);
    submitted_codes_.erase(it);
    return code;
}

void ChatState::cancel_sign_in(const std::string& account_id) {
    std::lock_guard lock(codes_mu_);
    cancelled_sign_ins_.insert(account_id);
}

bool ChatState::take_cancelled_sign_in(const std::string& account_id) {
    std::lock_guard lock(codes_mu_);
    return cancelled_sign_ins_.erase(account_id) > 0;
}

std::filesystem::path ChatState::chat_store_dir(std::string_view account_id) const {
    return data_dir_ / kMatrixStateFolder / mailbox_file_key(account_id);
}

}  // namespace vrk::chats
