/*
 * Carries out the user's changes to a mailbox's calendar link. Connecting goes through
 * caldav_discover and the manual sync through caldav_sync_all, both returned as they come.
 * Switching a calendar and disconnecting do their own work: each changes the store through
 * with_store first and, if that succeeds, makes the change felt, by a sync or by an event.
 */
#include "app/commands/caldav_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/caldav_sync.hpp"
#include "app/commands/calendar_discovery.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"

namespace vrk::commands {
namespace {

namespace caldav = calendar::caldav;

boost::asio::awaitable<Result<caldav::CalDavAccount>> caldav_connect(shell::AppHandle& app, shell::AppState& state,
                                                                    std::string account_id, std::string password,
                                                                    std::optional<std::string> url) {
    // Without a vault argument this picks the overload that takes the vault from the sign-in
    // services, the same one caldav_disconnect removes the password from.
    co_return co_await caldav_discover(app, state, std::move(account_id), std::move(password), std::move(url));
}

boost::asio::awaitable<Result<std::uint64_t>> caldav_sync_now(shell::AppHandle& app, shell::AppState& state) {
    co_return co_await calendar::caldav_sync_all(app, state);
}

// The sync that follows makes the switch show at once; its failure leaves the
// switch stored for the next pass.
boost::asio::awaitable<Status> caldav_set_calendar(shell::AppHandle& app, shell::AppState& state,
                                                   std::string account_id, std::string href, bool enabled,
                                                   bool is_default) {
    // The lambda captures by reference, which holds because the arguments live in this coroutine's
    // frame and the frame stays suspended until the job is done. account_id is not moved, as the
    // sync below needs it too.
    auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return caldav::set_calendar_flags(store, account_id, href, enabled, is_default);
    });
    // A switch that was not stored is reported and no sync is run, since there is nothing new to
    // show.
    if (!stored) co_return std::move(stored).error();
    (void)co_await calendar::sync_caldav_account(app, state, account_id);
    co_return Status{};
}

// The password goes first: a link left in the store without it syncs nothing.
boost::asio::awaitable<Status> caldav_disconnect(shell::AppHandle& app, shell::AppState& state,
                                                 std::string account_id) {
    (void)accounts::sign_in_services(app).sign_in_vault().remove("caldav:" + account_id);
    auto removed = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return caldav::delete_caldav_account(store, account_id);
    });
    // The event is sent after a successful deletion. Sent earlier, it could make a listener read
    // the store while the link is still there.
    if (!removed) co_return std::move(removed).error();
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return Status{};
}

}  // namespace

// Names are matched to parameters by position. "enabled" and "isDefault" are both booleans, so
// swapping them would compile and set the wrong flag.
void register_caldav_commands(CommandTable& table) {
    table.async<"caldav_connect", "accountId", "password", "url">(caldav_connect);
    table.async<"caldav_set_calendar", "accountId", "href", "enabled", "isDefault">(caldav_set_calendar);
    table.async<"caldav_sync_now">(caldav_sync_now);
    table.async<"caldav_disconnect", "accountId">(caldav_disconnect);
}

}  // namespace vrk::commands
