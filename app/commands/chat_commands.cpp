#include "app/commands/chat_commands.hpp"

#include <vector>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_switches.hpp"
#include "app/chats/connect_all.hpp"
#include "app/chats/service_check.hpp"
#include "core/persons/directory_summary.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;

// The mailbox list is read before the chat state's locks are taken: the store
// lock is never held together with them.
std::vector<chats::ChatBoxStatus> chat_status(shell::AppState& state, chats::ChatState& cs) {
    return cs.statuses(chats::chat_mailboxes(state.store()));
}

boost::asio::awaitable<Status> chat_connect_all(AppHandle& app) {
    chats::start_connect_all(app);
    co_return Status{};
}

boost::asio::awaitable<Status> chat_connect(AppHandle& app, chats::ChatState&, std::string account_id) {
    co_return co_await chats::connect_mailbox_chats(app, std::move(account_id));
}

boost::asio::awaitable<Status> chat_disconnect(AppHandle& app, chats::ChatState&, std::string account_id) {
    co_await chats::disconnect_mailbox_chats(app, std::move(account_id));
    co_return Status{};
}

boost::asio::awaitable<Result<chats::ServiceCheck>> chat_check_service(AppHandle& app, std::string service) {
    const auto& services = chats::chat_connect_services(app);
    co_return co_await chats::check_service(
        std::move(service), [&services](std::string_view base) { return services.endpoint(base); },
        [] { return std::chrono::steady_clock::now(); });
}

boost::asio::awaitable<Status> chat_set_service(AppHandle& app, chats::ChatState& cs, std::string service) {
    chats::set_chat_service(app, cs, service);
    co_return Status{};
}

Status chat_submit_code(chats::ChatState& cs, std::string account_id, std::string code) {
    return chats::submit_login_code(cs, account_id, code);
}

void chat_cancel_code(chats::ChatState& cs, std::string account_id) { chats::cancel_login_code(cs, account_id); }

// The directory as stored: readable with no chats connected. Both run as jobs
// on the blocking pool.
Result<std::vector<persons::DirectoryColleague>> directory_people(shell::AppState& state) {
    return persons::directory_colleagues(state.store());
}
Result<persons::DirectorySummary> directory_info(shell::AppState& state) {
    return persons::directory_summary(state.store());
}

}  // namespace

void register_chat_commands(CommandTable& table) {
    table.async<"chat_status">(chat_status);
    table.async<"chat_connect_all">(chat_connect_all);
    table.async<"chat_connect", "accountId">(chat_connect);
    table.async<"chat_disconnect", "accountId">(chat_disconnect);
    table.async<"chat_check_service", "service">(chat_check_service);
    table.async<"chat_set_service", "service">(chat_set_service);
    table.sync<"chat_submit_code", "accountId", "code">(chat_submit_code);
    table.sync<"chat_cancel_code", "accountId">(chat_cancel_code);
    table.async<"directory_people">(directory_people);
    table.async<"directory_info">(directory_info);
}

}  // namespace vrk::commands
