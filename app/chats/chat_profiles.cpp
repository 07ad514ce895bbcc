/*
 * Works out a mailbox's chat display name from the store and passes it to whichever side holds the
 * connection. The name is read before the connection is checked, so the store is used even when
 * nothing is sent.
 */
#include "app/chats/chat_profiles.hpp"

#include "app/chats/chat_state.hpp"
#include "app/shell/app_state.hpp"
#include "core/chat/own_display_name.hpp"

namespace vrk::chats {

boost::asio::awaitable<void> push_chat_display_name(const shell::AppHandle& app,
                                                    std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    std::string name = co_await app.runtime().run_blocking(
        [state, &account_id] { return chat::chat_display_name(state->store(), account_id); });
    if (auto* profiles = app.managed().find<ChatProfiles>()) {
        // A registered ChatProfiles decides alone: when it reports no connection, the chat state's
        // table is not tried.
        if (profiles->connected(account_id)) (void)co_await profiles->set_own_profile(account_id, std::move(name));
        co_return;
    }
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return;
    auto client = cs->client_for(account_id);
    if (!client) co_return;
    co_await chat::ChatClient::set_own_profile(client->matrix_ptr(), std::move(name));
}

}  // namespace vrk::chats
