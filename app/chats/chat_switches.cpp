#include "app/chats/chat_switches.hpp"

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_reset.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/chats/connect_all.hpp"
#include "app/chats/login_code_wait.hpp"
#include "app/shell/app_state.hpp"
#include "chat/auth/service_endpoint.hpp"

namespace vrk::chats {

namespace asio = boost::asio;

asio::awaitable<Status> connect_mailbox_chats(shell::AppHandle app, std::string account_id) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return CoreError::not_found("ящик");
    auto mailboxes = co_await app.runtime().run_blocking([state] { return chat_mailboxes(state->store()); });
    const bool known = std::any_of(mailboxes.begin(), mailboxes.end(),
                                   [&](const ChatMailbox& box) { return box.account_id == account_id; });
    if (!known) co_return CoreError::not_found("ящик");
    auto account = co_await app.runtime().run_blocking(
        [state, &account_id] { return mail::find_account(state->store(), account_id); });
    if (!account) co_return CoreError::not_found("ящик");
    cs->update_chat_list([&](chat::ChatsFile& list) { list.skipped.erase(account_id); });
    cs->save_chat_list();
    co_return co_await run_chat_connect(app, std::move(*account), "");
}

asio::awaitable<void> disconnect_mailbox_chats(shell::AppHandle app, std::string account_id) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return;
    co_await reset_chat_session(app, account_id, true);
    const chat::Skip skip{.at = chat_connect_services(app).now_ms(), .reason = "", .manual = true};
    cs->update_chat_list([&](chat::ChatsFile& list) { list.skipped[account_id] = skip; });
    cs->save_chat_list();
    auto mailboxes = co_await app.runtime().run_blocking([state] { return chat_mailboxes(state->store()); });
    std::string email;
    for (const auto& box : mailboxes)
        if (box.account_id == account_id) email = box.email;
    set_chat_status(app, *cs, account_id, [&](ChatBoxStatus& s) {
        s = ChatBoxStatus{};
        s.account_id = account_id;
        s.email = email;
    });
}

void set_chat_service(const shell::AppHandle& app, ChatState& cs, std::string_view service) {
    cs.update_chat_list([&](chat::ChatsFile& list) {
        list.default_service = chat::service_base_of(service);
        std::erase_if(list.skipped, [](const auto& entry) { return !entry.second.manual; });
    });
    cs.save_chat_list();
    start_connect_all(app);
}

Status submit_login_code(ChatState& cs, const std::string& account_id, std::string_view code) {
    auto digits = typed_login_code(code);
    if (!digits) return std::move(digits).error();
    if (!cs.connecting(account_id)) return CoreError::chat("ящик сейчас не ждёт код — нажмите «Подключить»");
    cs.submit_code(account_id, std::move(*digits));
    return {};
}

void cancel_login_code(ChatState& cs, const std::string& account_id) {
    if (cs.connecting(account_id)) cs.cancel_sign_in(account_id);
}

}  // namespace vrk::chats
