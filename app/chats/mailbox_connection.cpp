/*
 * Makes one connection attempt for a mailbox in stages: choose the server, ask it about the
 * address, sign in, keep the organisation session and, if chats are wanted, log in to them. A
 * stage can end the attempt with an outcome such as Skipped or with an error, and run_chat_connect
 * plans retries only for errors. connect_mailbox_once guards the stages with the mailbox's
 * connecting mark, so a second attempt is refused while one runs. relogin_of gives the chat login
 * a way back to a new attempt.
 */
#include "app/chats/mailbox_connection.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <optional>
#include <variant>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_login.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/chats/connect_all.hpp"
#include "app/chats/mailbox_sign_in.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "chat/auth/service_calls.hpp"
#include "core/log/module_log.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {
namespace {

namespace asio = boost::asio;

// Both texts are shown to the user: run_chat_connect stores them as the reason of the skip and as
// the error in the status.
constexpr const char* kNoServer = "сервер «Ворны» не задан — Настройки → «Сервер»";
constexpr const char* kNoSpace = "на сервере «Ворны» нет пространства для этого адреса, и его не приглашали";

// The base of the attempt, or the reason it cannot have one.
asio::awaitable<std::variant<std::string, ConnectOutcome>> choose_base(const shell::AppHandle& app, ChatState& cs,
                                                                       std::string_view given,
                                                                       const std::optional<secrets::OrgSession>& org,
                                                                       const std::string& address) {
    // The sources are tried from the most specific to the most general: the given base, the
    // organisation session's service, discovery by address, the configured server. A base of
    // blanks counts as not given.
    if (auto trimmed = text::trim(given); !trimmed.empty()) co_return std::string(trimmed);
    if (org && !org->service.empty()) co_return org->service;
    if (auto found = co_await chat_connect_services(app).discover_service(app, address)) {
        log::module_logger("chats")->info("чаты {}: сервер «Ворны» по домену — {}", address, *found);
        // The found server becomes the default only while none is set, so discovery for one
        // mailbox does not replace a default that others rely on.
        cs.update_chat_list([&](chat::ChatsFile& list) {
            if (text::trim(list.default_service).empty()) list.default_service = *found;
        });
        cs.save_chat_list();
        co_return *found;
    }
    std::string configured = cs.server_url();
    // Having no server is a skip, not an error, so no timed retry is planned for something that
    // waits on the settings.
    if (text::trim(configured).empty()) co_return ConnectOutcome{ConnectOutcome::Kind::Skipped, kNoServer};
    co_return configured;
}


asio::awaitable<Result<ConnectOutcome>> connect_mailbox_chat(shell::AppHandle app, mail::AccountSummary account,
                                                             std::string given, bool with_chats) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return CoreError::chat("чаты не готовы");
    // The trimmed, lower-case form is used for discovery, service information and sign-in; the
    // status keeps the address as the account has it.
    const std::string address = text::to_lower(text::trim(account.email));
    const ChatProgress progress{app, account.id, address, with_chats};
    progress.report("Ищу сервер «Ворны» для ящика…");

    const std::optional<secrets::OrgSession> org = shell::org_for_account(*state, account.id);
    auto chosen = co_await choose_base(app, *cs, given, org, address);
    if (auto* skipped = std::get_if<ConnectOutcome>(&chosen)) co_return std::move(*skipped);
    const std::string base = std::get<std::string>(chosen);

    chat::ServiceEndpoint endpoint = chat_connect_services(app).endpoint(base);
    auto info = co_await chat::fetch_service_info(endpoint, address);
    if (!info) co_return std::move(info).error();
    // Written before the access is judged, so that the status tells of "none" as well when the
    // attempt ends right after.
    set_chat_status(app, *cs, account.id, [&](ChatBoxStatus& s) {
        if (!account.email.empty()) s.email = account.email;
        s.access = info->access;
    });
    if (info->access == "none") co_return ConnectOutcome{ConnectOutcome::Kind::Skipped, kNoSpace};

    // The last use of `sign_in` comes before `info` is moved into the chat login below. Keep that
    // order if stages are added.
    MailboxSignIn sign_in{app, endpoint, base, address, account, org, with_chats, *info, progress};
    auto answer = co_await sign_in_mailbox(sign_in);
    if (!answer) co_return std::move(answer).error();
    // Comes before the check for chats, so an attempt made without them still has its organisation
    // session kept.
    co_await keep_org_session(sign_in, *answer);
    if (!with_chats) co_return ConnectOutcome{ConnectOutcome::Kind::OrgOnly, {}};

    auto logged_in = co_await log_in_chat(app, account.id, address, endpoint, std::move(*info), answer->jwt,
                                          progress, relogin_of(app, account.id));
    if (!logged_in) co_return std::move(logged_in).error();
    co_return ConnectOutcome{ConnectOutcome::Kind::Connected, {}};
}

}  // namespace

// The chat side signs the mailbox in again when its session runs out.
std::function<void()> relogin_of(shell::AppHandle app, std::string account_id) {
    // The callback holds its own copies of the handle and the id, as it may be called long after
    // this attempt has ended. It starts the new attempt detached, so whoever calls it does not
    // wait.
    return [app, account_id] {
        asio::co_spawn(app.runtime().executor(), run_chat_connect_by_id(app, account_id), asio::detached);
    };
}

asio::awaitable<Result<ConnectOutcome>> connect_mailbox_once(shell::AppHandle app, mail::AccountSummary account,
                                                             std::string base, bool with_chats) {
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return CoreError::chat("чаты не готовы");
    // A refusal returns without end_connecting, because the mark belongs to the attempt already
    // running and must stay until that one ends.
    if (!cs->begin_connecting(account.id)) co_return CoreError::chat("подключение уже идёт");
    // Copied before `account` is moved into the attempt, as the mark has to be removed by the same
    // id afterwards.
    const std::string id = account.id;
    std::optional<Result<ConnectOutcome>> outcome;
    try {
        outcome = co_await connect_mailbox_chat(app, std::move(account), std::move(base), with_chats);
    } catch (...) {
        // An attempt stopped with its task must not leave the mailbox locked out.
        cs->end_connecting(id);
        // Thrown on, so that the stop still reaches the task that awaits this attempt.
        throw;
    }
    // Removed before the result is returned, so the mailbox no longer counts as connecting when
    // the caller sets its status or plans a retry.
    cs->end_connecting(id);
    co_return std::move(*outcome);
}

// Picks a connected mailbox in three steps: one whose internal domains hold the address's domain,
// else the first with any internal domains, else the first connected. It fails only when none is
// connected.
Result<std::string> chat_mailbox_for_address(const ChatState& cs, std::string_view address) {
    std::string_view trimmed = text::trim(address);
    const auto at = trimmed.rfind('@');
    // Takes what follows the last "@"; text without one is treated as a domain itself.
    const std::string domain = text::to_lower(at == std::string_view::npos ? trimmed : trimmed.substr(at + 1));
    const auto clients = cs.connected_clients();
    for (const auto& [id, client] : clients)
        for (const auto& entry : client.internal_domains())
            if (text::ascii_lower(entry) == text::ascii_lower(domain)) return id;
    for (const auto& [id, client] : clients)
        if (!client.internal_domains().empty()) return id;
    if (!clients.empty()) return clients.front().first;
    return CoreError::chat("чаты не подключены ни для одного ящика — Настройки → «Чаты»");
}

}  // namespace vrk::chats
