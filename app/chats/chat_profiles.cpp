#include "app/chats/chat_profiles.hpp"

#include "app/shell/app_state.hpp"
#include "core/chat/own_display_name.hpp"

namespace vrk::chats {

boost::asio::awaitable<void> push_chat_display_name(const shell::AppHandle& app,
                                                    std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    std::string name = co_await app.runtime().run_blocking(
        [state, &account_id] { return chat::chat_display_name(state->store(), account_id); });
    auto* profiles = app.managed().find<ChatProfiles>();
    if (!profiles || !profiles->connected(account_id)) co_return;
    (void)co_await profiles->set_own_profile(account_id, std::move(name));
}

}  // namespace vrk::chats
