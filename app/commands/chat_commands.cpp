/*
 * Connects the front end's chat and people-directory commands to the routines of app/chats and
 * core/persons. Bodies that await something are coroutines, while those that read stored or cached
 * data or pass on a login code are plain functions. Most share one ChatState, which holds the
 * connected clients and the statuses shown to the user. Nearly all return a routine's result as it
 * is; the directory refresh is the one that gathers several results into one answer.
 */
#include "app/commands/chat_commands.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_room_list.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_switches.hpp"
#include "app/chats/connect_all.hpp"
#include "app/chats/identity_links.hpp"
#include "app/chats/people_directory.hpp"
#include "app/chats/service_check.hpp"
#include "core/persons/directory_summary.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;
using chats::ChatIdentity;
using chats::ChatState;

// The mailbox list is read before the chat state's locks are taken: the store
// lock is never held together with them.
std::vector<chats::ChatBoxStatus> chat_status(AppState& state, ChatState& cs) {
    return cs.statuses(chats::chat_mailboxes(state.store()));
}

boost::asio::awaitable<Status> chat_connect_all(AppHandle& app) {
    // The command answers as soon as the connecting has been started, so success here does not
    // mean that any mailbox is connected.
    chats::start_connect_all(app);
    co_return Status{};
}

boost::asio::awaitable<Status> chat_connect(AppHandle& app, chats::ChatState&, std::string account_id) {
    co_return co_await chats::connect_mailbox_chats(app, std::move(account_id));
}

boost::asio::awaitable<Status> chat_disconnect(AppHandle& app, chats::ChatState&, std::string account_id) {
    // The disconnection reports no result, so the command succeeds whenever the call returns.
    co_await chats::disconnect_mailbox_chats(app, std::move(account_id));
    co_return Status{};
}

boost::asio::awaitable<Result<chats::ServiceCheck>> chat_check_service(AppHandle& app, std::string service) {
    // The lambda below keeps a reference to the services, so they have to outlive the awaited
    // check. The endpoint lookup and the clock are passed in as callables, which leaves
    // check_service free of the application handle.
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
    // Whatever the submission returns is the answer, so a refused code reaches the user as this
    // command's error.
    return chats::submit_login_code(cs, account_id, code);
}

Status chat_cancel_code(chats::ChatState& cs, std::string account_id) {
    // Cancelling returns nothing to check, so the answer is success even if no code was being
    // waited for.
    chats::cancel_login_code(cs, account_id);
    return Status{};
}

// The room list and the badge read only the chat caches, as jobs on the
// blocking pool; with nothing connected they answer [] and 0.
Result<std::vector<chats::ChatRoomItem>> chat_rooms(AppState& state, ChatState& cs) {
    return chats::chat_room_list(state.store(), cs);
}
Result<std::int64_t> chat_unread(ChatState& cs) { return chats::chat_unread_total(cs); }

boost::asio::awaitable<Result<std::map<std::string, std::vector<std::string>>>> chat_people(
    ChatState& cs, std::vector<std::string> emails) {
    co_return co_await chats::look_up_people(cs, std::move(emails));
}

boost::asio::awaitable<Result<ChatIdentity>> chat_identity(AppHandle& app, ChatState& cs) {
    // Both flags are off: the first is the one chat_identity_set turns on to link, the second its
    // explicit wish. This command therefore never passes on a request to link.
    co_return co_await chats::link_identities(app, cs, false, false);
}

// Linking is the user's explicit wish, so it is asked again even for the
// mailboxes linked last time.
boost::asio::awaitable<Result<ChatIdentity>> chat_identity_set(AppHandle& app, ChatState& cs, bool linked,
                                                               std::optional<bool> explicit_link) {
    // Splitting comes first and ignores the explicit flag, which has a meaning for linking alone.
    if (!linked) co_return co_await chats::split_identities(app, cs);
    // An absent flag counts as false, so a front end that leaves it out does not force mailboxes
    // linked before to be asked again.
    co_return co_await chats::link_identities(app, cs, true, explicit_link.value_or(false));
}

// The directory as stored: readable with no chats connected. Both run as jobs
// on the blocking pool.
Result<std::vector<persons::DirectoryColleague>> directory_people(AppState& state) {
    return persons::directory_colleagues(state.store());
}
Result<persons::DirectorySummary> directory_info(AppState& state) {
    return persons::directory_summary(state.store());
}

// Every connected mailbox in turn; what one stores outweighs what others fail.
boost::asio::awaitable<Result<std::uint64_t>> directory_refresh(AppHandle& app, ChatState& cs) {
    std::uint64_t stored = 0;
    // Holds one error at most: a later failure replaces an earlier one, so the user is told about
    // the last mailbox that failed.
    std::optional<CoreError> failed;
    // The mailboxes are refreshed one after another, each awaited before the next begins, so a
    // slow one delays the rest. A failure does not end the loop.
    for (const auto& [account_id, client] : cs.connected_clients()) {
        auto count = co_await chats::refresh_people_directory(app, account_id, true);
        // Counts are added up. With 12 stored, then a failure, then 3 stored, the answer is 15 and
        // the error is dropped.
        if (count) stored += *count;
        else failed = std::move(count).error();
    }
    // The error is returned when nothing was stored at all: a failure and a count of 0 give the
    // error, whereas counts of 0 without a failure, or no connected mailbox, give 0.
    if (stored == 0 && failed) co_return std::move(*failed);
    co_return stored;
}

}  // namespace

// The two login-code commands are registered with sync, the rest with async. Argument names are
// matched by position to the parameters that follow the app and the states, so "explicit" can feed
// explicit_link although the names differ.
void register_chat_commands(CommandTable& table) {
    table.async<"chat_status">(chat_status);
    table.async<"chat_connect_all">(chat_connect_all);
    table.async<"chat_connect", "accountId">(chat_connect);
    table.async<"chat_disconnect", "accountId">(chat_disconnect);
    table.async<"chat_check_service", "service">(chat_check_service);
    table.async<"chat_set_service", "service">(chat_set_service);
    table.sync<"chat_submit_code", "accountId", "code">(chat_submit_code);
    table.sync<"chat_cancel_code", "accountId">(chat_cancel_code);
    table.async<"chat_rooms">(chat_rooms);
    table.async<"chat_unread">(chat_unread);
    table.async<"chat_people", "emails">(chat_people);
    table.async<"chat_identity">(chat_identity);
    table.async<"chat_identity_set", "linked", "explicit">(chat_identity_set);
    table.async<"directory_people">(directory_people);
    table.async<"directory_info">(directory_info);
    table.async<"directory_refresh">(directory_refresh);
}

}  // namespace vrk::commands
