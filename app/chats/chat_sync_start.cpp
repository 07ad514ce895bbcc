/*
 * Hands a signed-in client over to the background. The status is written first, then the sync task
 * is spawned, and only then is the connection recorded, because the record holds the task's
 * handle. Nothing is awaited on the way, so the coroutine runs to its end without suspending.
 */
#include "app/chats/chat_sync_start.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"

namespace vrk::chats {

namespace asio = boost::asio;

boost::asio::awaitable<void> start_chat_sync(shell::AppHandle app, chat::ChatClient client,
                                             secrets::ChatSession session) {
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return;
    const std::string own_id = client.own_user_id();
    set_chat_status(app, *cs, session.account_id, [&](ChatBoxStatus& s) {
        if (!session.email.empty()) s.email = session.email;
        s.state = "connecting";
        s.server = session.homeserver;
        s.user_id = own_id;
        s.org = session.org;
        s.internal_domains = session.internal_domains;
        s.note.clear();
        s.error.clear();
    });

    const auto& services = chat_connect_services(app);
    auto loop = services.run_sync ? services.run_sync(client) : client.run_sync();
    auto task = spawn_abortable(app.runtime().executor(), std::move(loop));
    // A mailbox that connects again displaces its earlier entry, whose loop would otherwise run on
    // beside the new one.
    if (auto replaced = cs->enter_connection(session.account_id, ChatConnection{client, task}))
        if (replaced->sync_task) replaced->sync_task->abort();

    // Read after the new connection is entered, so that the list can take in this mailbox's id as
    // well.
    const std::vector<std::string> own_ids = cs->own_user_ids();
    for (auto& [id, connected] : cs->connected_clients())
        asio::co_spawn(app.runtime().executor(), connected.set_own_identities(own_ids), asio::detached);
}

}  // namespace vrk::chats
