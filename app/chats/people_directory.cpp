/*
 * Fetches a mailbox's people directory, stores it and tells the rest of the program, as one
 * coroutine that runs the steps in a fixed order. A throttle shared by all mailboxes of the
 * process comes first, then the request, the parsing, the store job and last the event and the
 * display name. Blocking work is handed to jobs, so the coroutine itself only waits.
 */
#include "app/chats/people_directory.hpp"

#include <map>
#include <mutex>

#include "app/chats/chat_profiles.hpp"
#include "app/chats/chat_state.hpp"
#include "app/org/org_post.hpp"
#include "app/shell/store_jobs.hpp"
#include "chat/client/service_post.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/json/record_reader.hpp"
#include "core/log/module_log.hpp"
#include "core/persons/card_refresh.hpp"
#include "core/persons/directory_replace.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::chats {
namespace {

// When each mailbox's last refresh began, kept for the life of the process.
// It is set before the request, so a failing service is not asked again at
// every turn of the background cycle.
bool due_for_refresh(const std::string& account_id, bool force, std::chrono::steady_clock::time_point now) {
    // The mutex guards the map because refreshes of different mailboxes may come from different
    // threads. It is held only for the lookup and the update, not during a request.
    static std::mutex mu;
    static std::map<std::string, std::chrono::steady_clock::time_point> started;
    std::lock_guard lock(mu);
    auto last = started.find(account_id);
    // A mailbox with no entry is always due. After a start at second 0, an unforced call at 1799
    // is turned away and one at 1800 goes through.
    if (!force && last != started.end() && now - last->second < kDirectoryRefreshSpacing) return false;
    // A forced refresh is recorded too, so it also pushes back the next unforced one.
    started[account_id] = now;
    return true;
}

// Plain functions, not coroutines: the jobs are built here, outside any
// co_await expression, so that what they hold is moved in exactly once.
boost::asio::awaitable<Result<json::Value>> ask_org_directory(shell::Runtime& runtime, shell::OrgConnection connection) {
    return shell::run_blocking(runtime, [connection = std::move(connection)] {
        return org::org_post(connection, "directory", json::Value::object());
    });
}

boost::asio::awaitable<Result<std::uint64_t>> store_directory(shell::Runtime& runtime, const shell::AppState& state,
                                                              std::string account_id, persons::Directory directory) {
    return shell::with_store(runtime, state,
                             [account_id = std::move(account_id),
                              directory = std::move(directory)](store::Store& store) -> Result<std::uint64_t> {
                                 // The new rows are stamped with the time of writing. If replacing
                                 // fails, the macro returns the error and the cards are not
                                 // refreshed.
                                 VRK_TRY_ASSIGN(auto written, persons::replace_directory(store, account_id, directory,
                                                                                         time::unix_seconds_now()));
                                 // The cards follow the directory on a best-effort basis;
                                 // the directory itself is stored either way.
                                 (void)persons::refresh_all_persons(store);
                                 return written;
                             });
}

boost::asio::awaitable<Result<json::Value>> ask_directory(const shell::AppHandle& app, const std::string& account_id) {
    auto& state = *app.managed().find<shell::AppState>();
    const auto session = shell::org_for_account(state, account_id);
    // The organisation session wins whenever it yields a connection. Without a session, or with
    // one that yields none, control goes on to the chat client below.
    if (auto connection = session ? shell::org_connection_of(*session) : std::nullopt)
        co_return co_await ask_org_directory(app.runtime(), std::move(*connection));
    auto* cs = app.managed().find<ChatState>();
    // A missing chat state is reported as unconnected chats instead of being dereferenced.
    if (!cs) co_return CoreError::chat(kChatsNotConnected);
    auto client = cs->client_for(account_id);
    if (!client) co_return std::move(client).error();
    co_return co_await chat::service_post(std::move(*client), "directory", json::Value::object());
}

}  // namespace

boost::asio::awaitable<Result<std::uint64_t>> refresh_people_directory(shell::AppHandle app, std::string account_id,
                                                                      bool force,
                                                                      std::chrono::steady_clock::time_point now) {
    // A turned-away call reports 0 rows as a success, so the caller cannot tell it from an empty
    // directory.
    if (!due_for_refresh(account_id, force, now)) co_return std::uint64_t{0};
    auto answer = co_await ask_directory(app, account_id);
    if (!answer) co_return std::move(answer).error();
    auto directory = json::read_json<persons::Directory>(*answer);
    if (!directory) co_return CoreError::chat("справочник: " + directory.error().detail());
    // An error text inside a readable answer is logged and does not stop the refresh: people or
    // services that came along with it are still stored.
    if (directory->error && !directory->error->empty())
        log::module_logger("vrk_lib")->info("справочник {}: сервер — {}", account_id, *directory->error);
    // Returning before the store job is what keeps the earlier rows. Going on would replace them
    // with nothing and announce the change.
    if (directory->people.empty() && directory->services.empty()) co_return std::uint64_t{0};

    auto& state = *app.managed().find<shell::AppState>();
    // The directory is moved because it is not used again, while `account_id` is copied since the
    // display name step still needs it.
    auto stored = co_await store_directory(app.runtime(), state, account_id, std::move(*directory));
    // The event and the display name follow only a successful store, so whoever reacts to the
    // event can read the new rows.
    if (!stored) co_return std::move(stored).error();
    (void)events::emit_unit_event(app.events(), events::names::kContactsUpdated);
    co_await push_chat_display_name(app, account_id);
    co_return *stored;
}

}  // namespace vrk::chats
