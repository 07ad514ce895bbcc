// The chat caches the chat state keeps, one per mailbox, opened on first use
// and shared by every holder. What a cache holds is the cache's own business.
#include "app/chats/chat_state.hpp"
#include "chat/store/chat_store.hpp"

namespace vrk::chats {

Result<std::shared_ptr<chat::ChatStore>> ChatState::cache_for(std::string_view account_id) {
    std::lock_guard held(caches_mu_);
    if (auto kept = caches_.find(account_id); kept != caches_.end()) return kept->second;
    const auto file = data_dir_ / kChatCacheFolder / chat_cache_file_name(account_id);
    VRK_TRY_ASSIGN(store::Connection conn, store::Connection::open(file.string()));
    VRK_TRY_ASSIGN(auto cache, chat::ChatStore::open(std::move(conn)));
    caches_.emplace(std::string(account_id), cache);
    return cache;
}

void ChatState::drop_cache(std::string_view account_id) {
    // Closed, when this was the last holder, after the lock is released.
    std::shared_ptr<chat::ChatStore> dropped;
    {
        std::lock_guard held(caches_mu_);
        auto kept = caches_.find(account_id);
        if (kept == caches_.end()) return;
        dropped = std::move(kept->second);
        caches_.erase(kept);
    }
}

}  // namespace vrk::chats
