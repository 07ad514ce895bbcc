/*
 * Brings the chats back at program start from the sessions saved in the vault, without a new
 * sign-in where possible. connect_chats_at_start collects the usable sessions one by one, restores
 * them side by side and then leaves the other mailboxes to connect_all_chats. A restore builds the
 * client, starts its sync and sets off a separate check of the user's access. Failures are logged
 * or passed over, since no caller gets a result.
 */
#include "app/chats/session_restore.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_mailboxes.hpp"
#include "app/chats/chat_notice_events.hpp"
#include "app/chats/chat_reset.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/chats/chat_sync_start.hpp"
#include "app/chats/connect_all.hpp"
#include "app/chats/mailbox_connection.hpp"
#include "app/chats/server_change.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "chat/auth/service_calls.hpp"
#include "chat/client/chat_client.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {

namespace asio = boost::asio;

namespace {

// A failed read and an absent session give the same empty answer, so callers treat both as no
// session. The job can borrow `key` because this frame waits until it is done.
asio::awaitable<std::optional<secrets::ChatSession>> saved_session(const shell::AppHandle& app,
                                                                   const std::string& account_id) {
    const std::string key = chat_session_key(account_id);
    auto saved = co_await shell::run_blocking(app.runtime(), [&key] {
        return secrets::vault_get_chat_session(secrets::app_vault(), key);
    });
    if (!saved.ok() || !*saved) co_return std::nullopt;
    co_return std::move(**saved);
}

}  // namespace

asio::awaitable<void> restore_chat_session(shell::AppHandle app, mail::AccountSummary account,
                                           secrets::ChatSession session) {
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return;
    const auto& services = chat_connect_services(app);
    auto cache = cs->cache_for(account.id);
    // The client cannot be built without its cache, so the restore ends here with a log line.
    if (!cache) {
        log::module_logger("chats")->warn("чаты {}: {}", account.email, cache.error().text());
        co_return;
    }
    // Made before `account` can be moved away below, as it needs the id and the address.
    auto listener = chat_notice_listener(app, account.id, account.email, relogin_of(app, account.id));
    chat::matrix::ConnectionOptions options;
    if (services.http) options.http = *services.http;
    auto matrix = chat::ChatClient::build(cs->chat_store_dir(account.id), session.homeserver, session.passphrase,
                                          options);
    // The saved session cannot be used without its local store, so a full sign-in at the same
    // service replaces the restore. It is spawned and not awaited, which lets the other restores
    // and the walk after them go on without waiting for it.
    if (!matrix) {
        log::module_logger("chats")->warn("чаты {}: {} — вхожу заново", account.email, matrix.error().text());
        asio::co_spawn(app.runtime().executor(), run_chat_connect(app, std::move(account), session.service),
                       asio::detached);
        co_return;
    }
    // The homeserver is not asked here: a token it no longer takes shows up
    // on the first sync as an expired session, which signs the mailbox in anew.
    (*matrix)->restore_session({session.session.user_id, session.session.device_id, session.session.access_token,
                                session.session.refresh_token});
    // The tokens were put on the Matrix client just above and must be there before the sync
    // starts, as its requests need them. `*matrix` is passed without a move, while the cache and
    // listener are handed over.
    chat::ChatClient client(services.endpoint(session.service), *matrix, std::move(*cache), std::move(listener),
                            session.internal_domains);
    co_await start_chat_sync(app, std::move(client), session);
    // Detached, so a slow service does not hold up the start; the check takes only the id and
    // reads the session from the vault again.
    asio::co_spawn(app.runtime().executor(), check_saved_chat_session(app, account.id), asio::detached);
}

// Compares the access the service reports now with the one in the mailbox's status and announces a
// difference. It changes the status alone: the session in the vault and the running sync are not
// touched.
asio::awaitable<void> check_saved_chat_session(shell::AppHandle app, std::string account_id) {
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return;
    auto session = co_await saved_session(app, account_id);
    if (!session || text::trim(session->service).empty()) co_return;
    auto info = co_await chat::fetch_service_info(chat_connect_services(app).endpoint(session->service),
                                                  session->email);
    // An unreachable service says nothing about the access, so the status keeps what it has.
    if (!info) co_return;
    std::string known;
    // If no status matches, `known` stays empty, and an empty access from the service then counts
    // as unchanged.
    for (const auto& s : cs->statuses({{account_id, session->email}})) {
        if (s.account_id != account_id) continue;
        known = s.access;
    }
    if (info->access == known) co_return;
    cs->update_status(account_id, [&](ChatBoxStatus& s) {
        // A session saved without an address must not blank the one already shown.
        if (!session->email.empty()) s.email = session->email;
        s.access = info->access;
    });
    emit_chat_status(app, account_id);
}

// The mailboxes are sorted out before anything is restored. Take A with a good session, B with one
// on another server and C with none: A is restored, B is reset, and both B and C are left to the
// walk at the end.
asio::awaitable<void> connect_chats_at_start(shell::AppHandle app) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return;
    auto mailboxes = co_await app.runtime().run_blocking([state] { return chat_mailboxes(state->store()); });

    std::vector<std::pair<mail::AccountSummary, secrets::ChatSession>> to_restore;
    std::vector<std::string> restored;
    for (const auto& box : mailboxes) {
        auto session = co_await saved_session(app, box.account_id);
        if (!session) continue;
        // After the reset the mailbox is not added to `restored`, so connect_all_chats is not told
        // to count it among the restored ones.
        if (co_await session_on_other_server(app, *cs, box.email, *session)) {
            co_await reset_chat_session(app, box.account_id, false);
            continue;
        }
        const std::string& id = box.account_id;
        auto account =
            co_await app.runtime().run_blocking([state, &id] { return mail::find_account(state->store(), id); });
        // The account may be gone since the list was read; its session is then left unused.
        if (!account) continue;
        restored.push_back(box.account_id);
        to_restore.emplace_back(std::move(*account), std::move(*session));
    }

    // All restores at once; the walk over the other mailboxes waits for them.
    std::vector<asio::awaitable<void>> restores;
    // Building an awaitable does not run it yet; the moved account and session wait in its frame
    // until run_side_by_side starts it.
    for (auto& [account, session] : to_restore)
        restores.push_back(restore_chat_session(app, std::move(account), std::move(session)));
    co_await run_side_by_side(app, std::move(restores));
    // `restored` was filled before the restores ran, so it also names mailboxes whose restore
    // ended early, such as one that went over to a new sign-in.
    co_await connect_all_chats(app, false, std::move(restored));
}

}  // namespace vrk::chats
