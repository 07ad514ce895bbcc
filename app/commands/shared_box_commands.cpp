// The bodies that only change the store are not coroutines: they run on the
// blocking pool, and send their events there once the store work succeeded.
#include "app/commands/shared_box_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/accounts/shared_mailboxes.hpp"
#include "app/shell/app_state.hpp"
#include "app/store_jobs/listing_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/shared/shared_box_access.hpp"
#include "core/mail/shared/shared_boxes.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;

// The account id is taken by value so that it lives in the coroutine across suspension, then moved
// on because nothing here reads it again. The app and state references are borrowed and must
// outlive the call.
boost::asio::awaitable<Result<std::vector<mail::SharedBoxFolders>>> discover_shared_boxes(AppHandle& app,
                                                                                          AppState& state,
                                                                                          std::string account_id) {
    co_return co_await accounts::discover_shared_boxes(app, state, std::move(account_id));
}

// An absent name is passed on as an empty optional, not as empty text, so the accounts routine can
// tell the two apart.
boost::asio::awaitable<Status> add_shared_box(AppHandle& app, AppState& state, std::string account_id,
                                              std::string address, std::optional<std::string> name) {
    co_return co_await accounts::add_shared_box(app, state, std::move(account_id), std::move(address),
                                                std::move(name));
}

// Sends no event of its own; the status of the accounts routine is the whole answer.
boost::asio::awaitable<Status> create_shared_folder(AppHandle& app, AppState& state, std::string account_id,
                                                    std::string address, std::string name) {
    co_return co_await accounts::create_shared_box_folder(app, state, std::move(account_id), std::move(address),
                                                          std::move(name));
}

// The folder is chosen by its kind, where creation takes a name; the text goes on unchecked, so an
// unknown kind is for the accounts routine to judge.
boost::asio::awaitable<Status> delete_shared_folder(AppHandle& app, AppState& state, std::string account_id,
                                                    std::string address, std::string kind) {
    co_return co_await accounts::delete_shared_box_folder(app, state, std::move(account_id), std::move(address),
                                                          std::move(kind));
}

// Absent or null: the boxes of every account.
Result<std::vector<mail::SharedBoxListing>> shared_boxes(AppState& state, std::optional<std::string> account_id) {
    return jobs::shared_boxes_job(state.store(), account_id);
}

// A failed store call returns at VRK_TRY, so no event announces a rename that did not happen.
Status rename_shared_box(AppHandle& app, AppState& state, std::string account_id, std::string address,
                         std::string name) {
    VRK_TRY(mail::rename_shared_box(state.store(), account_id, address, name));
    (void)events::emit_unit_event(app.events(), events::names::kAccountsUpdated);
    // The event's own result is dropped on purpose: the rename is already stored, and failing the
    // command now would misreport it.
    return {};
}

// Icon and color are written together in one call, so a caller changing one has to send the other
// as well. Listeners get the mail event here, not the accounts event that a rename sends.
Status set_shared_style(AppHandle& app, AppState& state, std::string account_id, std::string address,
                        std::string icon, std::string color) {
    VRK_TRY(mail::set_shared_box_style(state.store(), account_id, address, icon, color));
    (void)events::emit_mail_updated(app.events(), 0);
    return {};
}

// Removal touches both the list of boxes and the mail shown, so it sends both events, after the
// store has let the box go; a listener that reads again on either one finds it gone.
Status remove_shared_box(AppHandle& app, AppState& state, std::string account_id, std::string address) {
    VRK_TRY(mail::remove_shared_box(state.store(), account_id, address));
    (void)events::emit_unit_event(app.events(), events::names::kAccountsUpdated);
    (void)events::emit_mail_updated(app.events(), 1);
    return {};
}

}  // namespace

// The texts after each command name are the argument names of the call, in the order of the body's
// parameters once app and state are left out. Address, name, icon and color are all strings, so
// the types cannot reveal a swapped pair.
void register_shared_box_commands(CommandTable& table) {
    table.async<"discover_shared_boxes", "accountId">(discover_shared_boxes);
    table.async<"add_shared_box", "accountId", "address", "name">(add_shared_box);
    table.async<"create_shared_folder", "accountId", "address", "name">(create_shared_folder);
    table.async<"delete_shared_folder", "accountId", "address", "kind">(delete_shared_folder);
    table.async<"shared_boxes", "accountId">(shared_boxes);
    table.async<"rename_shared_box", "accountId", "address", "name">(rename_shared_box);
    table.async<"set_shared_style", "accountId", "address", "icon", "color">(set_shared_style);
    table.async<"remove_shared_box", "accountId", "address">(remove_shared_box);
}

}  // namespace vrk::commands
