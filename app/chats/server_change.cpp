/*
 * Finds mailboxes whose saved chat session belongs to another service than the configured one and
 * clears them for a new sign-in. The two addresses are compared first, and the address's domain is
 * asked over the network when they differ. Mailbox and vault reads run as blocking jobs, with the
 * coroutine waiting for each.
 */
#include "app/chats/server_change.hpp"

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_reset.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "chat/auth/service_endpoint.hpp"
#include "core/log/module_log.hpp"

namespace vrk::chats {

boost::asio::awaitable<bool> session_on_other_server(const shell::AppHandle& app, const ChatState& cs,
                                                     std::string address, const secrets::ChatSession& session) {
    const std::string configured = chat::normalize_service_url(cs.server_url());
    const std::string saved = chat::normalize_service_url(session.service);
    // Without one of the addresses there is nothing to compare, and the session is left alone.
    if (configured.empty() || saved.empty() || configured == saved) co_return false;
    auto found = co_await chat_connect_services(app).discover_service(app, std::move(address));
    // With a saved session on A and B configured, a discovery answering A keeps the session, while
    // an answer of B, or none, makes it count as being elsewhere.
    co_return !found || chat::normalize_service_url(*found) != saved;
}

boost::asio::awaitable<void> reconnect_if_server_changed(shell::AppHandle app) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return;
    auto mailboxes = co_await app.runtime().run_blocking([state] { return chat_mailboxes(state->store()); });
    for (const auto& box : mailboxes) {
        // The job is named rather than a temporary of the co_await: GCC 12 destroys a
        // temporary lambda's captured string twice when the loop goes on.
        auto read_session = [key = chat_session_key(box.account_id)] {
            return secrets::vault_get_chat_session(secrets::app_vault(), key);
        };
        auto saved = co_await shell::run_blocking(app.runtime(), std::move(read_session));
        if (!saved.ok() || !*saved) continue;
        // Refers into `saved`, which lives until the end of this turn of the loop and so outlasts
        // the awaits below.
        const secrets::ChatSession& session = **saved;
        if (!co_await session_on_other_server(app, *cs, box.email, session)) continue;
        log::module_logger("chats")->info("чаты {}: сессия на {} — переподключаю к серверу из настроек", box.email,
                                          session.service);
        co_await reset_chat_session(app, box.account_id, false);
        // Set after the reset, so that "connecting" is the state left standing. Starting from an
        // empty status drops what the old session had put there, such as its access; id and email
        // must therefore be filled in again.
        set_chat_status(app, *cs, box.account_id, [&](ChatBoxStatus& s) {
            s = ChatBoxStatus{};
            s.account_id = box.account_id;
            s.email = box.email;
            s.state = "connecting";
        });
    }
}

}  // namespace vrk::chats
