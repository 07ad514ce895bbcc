/*
 * Runs a mailbox's chat login as one coroutine whose order matters. The old session is reset and
 * its folder emptied before a new client is built there; the login must yield a session before the
 * profile is set and the ChatClient is made. The session then goes into the vault, and only after
 * that does the sync start, taking over both the client and the saved record.
 */
#include "app/chats/chat_login.hpp"

#include <filesystem>
#include <system_error>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_notice_events.hpp"
#include "app/chats/chat_reset.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_sync_start.hpp"
#include "app/secrets/chat_session.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "chat/client/chat_client.hpp"
#include "core/chat/own_display_name.hpp"
#include "core/text/random_token.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {

namespace asio = boost::asio;

namespace {

// Opens the homeserver client's state store; 32 random bytes.
constexpr std::size_t kPassphraseBytes = 32;

// Errors are dropped, so a folder that is already gone is fine and one that cannot be deleted does
// not stop the caller.
void remove_folder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

// An Invalid error is shown with its own text alone. M_FORBIDDEN is the homeserver's refusal of
// the login, which gets a hint about the JWT secret; whatever else went wrong is reported as an
// unreachable server with the error's text added.
CoreError chat_login_failure(const chat::matrix::MatrixError& error) {
    using Kind = chat::matrix::MatrixError::Kind;
    if (error.kind == Kind::Invalid) return CoreError::chat(error.text());
    if (error.is("M_FORBIDDEN"))
        return CoreError::chat("сервер чатов не принял вход — проверьте, что у службы и сервера один секрет JWT");
    return CoreError::chat("сервер чатов недоступен: " + error.text());
}

std::vector<std::string> internal_list(const chat::Info& info) {
    std::vector<std::string> list = info.internal_domains;
    for (const auto& member : info.internal_members) list.push_back(text::to_lower(member));
    return list;
}

asio::awaitable<Status> log_in_chat(shell::AppHandle app, std::string account_id, std::string address,
                                    chat::ServiceEndpoint endpoint, chat::Info info, std::string chat_token,
                                    ChatProgress progress, std::function<void()> relogin) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return CoreError::chat("чаты не готовы");
    const auto& services = chat_connect_services(app);

    // The false means no logout is sent to the homeserver. The reset takes the old client out of
    // the connection table and aborts its sync before the folder is reused.
    co_await reset_chat_session(app, account_id, false);
    progress.report("Подключаюсь…");
    const auto folder = cs->chat_store_dir(account_id);
    // The passphrase below is new for each login, so a state store made under an earlier one must
    // not remain in this folder.
    remove_folder(folder);
    // Opened before any request to the homeserver, so a cache failure ends the attempt without
    // using up the chat token.
    auto cache = cs->cache_for(account_id);
    if (!cache) co_return std::move(cache).error();

    auto listener = chat_notice_listener(app, account_id, address, std::move(relogin));
    const std::vector<std::string> internal = internal_list(info);
    // The store is read through run_blocking; capturing account_id by reference works because this
    // coroutine's frame holds it until the await ends.
    const std::string display_name = co_await app.runtime().run_blocking(
        [state, &account_id] { return chat::chat_display_name(state->store(), account_id); });
    const std::string passphrase = text::random_url_token(kPassphraseBytes);

    chat::matrix::ConnectionOptions options;
    if (services.http) options.http = *services.http;
    auto matrix = chat::ChatClient::build(folder, info.homeserver, passphrase, options);
    if (!matrix) {
        remove_folder(folder);
        co_return std::move(matrix).error();
    }
    auto login = co_await (*matrix)->login_jwt(std::move(chat_token), kChatDeviceName);
    std::optional<chat::matrix::Session> session;
    if (login) session = (*matrix)->session();
    // A login that succeeds without yielding a session counts as a failure too. The choice below
    // depends on `login`, since login.error() exists only when the login itself failed.
    if (!login || !session) {
        remove_folder(folder);
        co_return login ? CoreError::chat("сервер не выдал сессию") : chat_login_failure(login.error());
    }
    co_await chat::ChatClient::set_own_profile(*matrix, display_name);
    // The cache and listener are moved in, while the matrix pointer is copied, so they must not be
    // used after this line.
    chat::ChatClient client(endpoint, *matrix, std::move(*cache), std::move(listener), internal);

    secrets::ChatSession saved{
        .homeserver = info.homeserver,
        .email = address,
        .passphrase = passphrase,
        .session = {session->user_id, session->device_id, session->access_token, session->refresh_token},
        .service = endpoint.base(),
        .account_id = account_id,
        .internal_domains = internal,
        .org = info.org,
    };
    // Named rather than a temporary of the co_await: GCC 12 destroys a temporary
    // lambda's captured string twice.
    auto keep_session = [&saved, key = chat_session_key(account_id)] {
        // `saved` is captured by reference, so it must stay whole until the vault write has been
        // awaited; it is moved away only when the sync starts.
        return secrets::vault_put_chat_session(secrets::app_vault(), key, saved);
    };
    auto stored = co_await shell::run_blocking(app.runtime(), std::move(keep_session));
    if (!stored) co_return std::move(stored).error();

    // Done only once the session is stored, so a failed login leaves the skipped list as it was.
    // Erasing an absent id changes nothing.
    cs->update_chat_list([&](chat::ChatsFile& list) { list.skipped.erase(account_id); });
    cs->save_chat_list();
    co_await start_chat_sync(app, std::move(client), std::move(saved));
    co_return Status{};
}

}  // namespace vrk::chats
