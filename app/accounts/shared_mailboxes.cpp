// The network steps hold no store lock: each store step is a blocking job of
// its own, before or after them. Events go out only once the store work is
// done, and their failures are not the request's.
#include "app/accounts/shared_mailboxes.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <utility>

#include "app/accounts/account_lookup.hpp"
#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/store_jobs/listing_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/shared/shared_box_access.hpp"
#include "core/mail/shared/shared_boxes.hpp"
#include "core/sync/deleted_folders.hpp"
#include "core/sync/shared_box_sync.hpp"
#include "core/sync/shared_mailbox.hpp"
#include "core/text/unicode.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;

// The account, its sign-in and the boxes added to it, or the first failure.
struct AccountBoxes {
    // Callers keep reading this after auth has been moved away, since a move empties only the
    // member it is applied to.
    mail::AccountSummary account;
    // Handed on by move to the last server step that needs it, so it must not be read after that
    // step.
    mail::ImapAuth auth;
    std::vector<mail::SharedBoxListing> boxes;
};

// Runs its steps in a fixed order and stops at the first failure, so a caller has one result to
// check. The boxes are read last, after the sign-in has been obtained, so the list is as fresh as
// it can be when the server step begins.
asio::awaitable<Result<AccountBoxes>> account_boxes(const shell::AppHandle& app, shell::AppState& state,
                                                    const std::string& account_id) {
    auto account = co_await find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();
    auto auth = co_await account_sync_services(app).sign_in(app, *account);
    if (!auth) co_return std::move(auth).error();
    // The job borrows its arguments by reference. That holds because this coroutine stays
    // suspended until the job has ended, and account_id lives in the frame of the calling
    // coroutine, which is waiting too.
    auto boxes = co_await app.runtime().run_blocking(
        [&] { return jobs::account_shared_boxes_job(state.store(), account_id); });
    if (!boxes) co_return std::move(boxes).error();
    co_return AccountBoxes{std::move(*account), std::move(*auth), std::move(*boxes)};
}

// The added box of that address (trimmed, any letter case), or none.
const mail::SharedBoxListing* added_box(const AccountBoxes& found, std::string_view address) {
    const std::string wanted = text::to_lower(text::trim(address));
    auto box = std::find_if(found.boxes.begin(), found.boxes.end(),
                            [&](const mail::SharedBoxListing& b) { return b.address == wanted; });
    // The pointer leads into found.boxes, so it holds only while that object lives and its vector
    // is left unchanged.
    return box == found.boxes.end() ? nullptr : &*box;
}

// The new folder comes with the box's next synchronisation, which this one is:
// the box is synchronised whole, so the folder gets its letters and the others
// stay in step.
asio::awaitable<void> synchronise_box(shell::AppHandle app, shell::AppState& state, mail::AccountSummary account,
                                      mail::SharedBoxListing box, mail::ImapAuth auth) {
    // The state is held by reference only, and this run goes on after the request that started it
    // has returned, so the state must outlive it.
    const sync::SyncServices services{state.store(), app.runtime().blocking_executor()};
    const sync::SharedBoxToSync shared{account.id, account.email, box.address, box.remote};
    auto synced = co_await sync::sync_folder(services, shared, auth, account.provider);
    // No return follows the warning: the event below goes out after a failed run too.
    if (!synced) log::module_logger("vrk_lib::commands")->warn("общий ящик {}: {}", box.address, synced.error().text());
    (void)events::emit_mail_updated(app.events(), 0);
}

}  // namespace

// Sets the server's offer against the boxes already in the store. A failure on either side is
// returned as a failure, so it cannot be mistaken for an empty offer.
asio::awaitable<Result<std::vector<mail::SharedBoxFolders>>> discover_shared_boxes(const shell::AppHandle& app,
                                                                                   shell::AppState& state,
                                                                                   std::string account_id) {
    auto found = co_await account_boxes(app, state, account_id);
    if (!found) co_return std::move(found).error();
    std::vector<std::string> added;
    for (const auto& box : found->boxes) added.push_back(box.address);

    auto offered =
        co_await mail::list_shared_box_folders(found->account.provider, found->account.email, std::move(found->auth));
    if (!offered) co_return std::move(offered).error();
    co_return mail::boxes_not_added(std::move(*offered), added);
}

// Does not look for the box among those already added; what a repeated address leads to is up to
// mail::add_shared_box.
asio::awaitable<Status> add_shared_box(const shell::AppHandle& app, shell::AppState& state, std::string account_id,
                                       std::string address, std::optional<std::string> name) {
    auto account = co_await find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();
    const std::string box = mail::shared_box_address(account->email, address);
    // Refused before the sign-in is asked for, so no server is contacted. The account's address is
    // lower-cased for the comparison, which therefore needs box to be in lower case as well.
    if (box == text::to_lower(text::trim(account->email))) co_return CoreError::auth("это ваш собственный ящик");
    const AccountSyncServices& services = account_sync_services(app);
    auto auth = co_await services.sign_in(app, *account);
    if (!auth) co_return std::move(auth).error();

    auto remote = co_await mail::reach_shared_box(account->provider, account->email, box, std::move(*auth));
    if (!remote) co_return std::move(remote).error();
    // A missing name and a blank one both end up empty, which skips the renaming. The copy into a
    // string is made within this one expression, before the temporary from value_or is gone.
    const std::string given_name(text::trim(name.value_or("")));
    // The return type is spelled out because `return {}` gives the compiler nothing to deduce it
    // from. A failed add leaves the job before the rename.
    auto stored = co_await app.runtime().run_blocking([&]() -> Status {
        VRK_TRY(mail::add_shared_box(state.store(), account_id, box, *remote, services.now()));
        if (!given_name.empty()) VRK_TRY(mail::rename_shared_box(state.store(), account_id, box, given_name));
        return {};
    });
    if (!stored) co_return stored;

    (void)events::emit_unit_event(app.events(), events::names::kAccountsUpdated);
    spawn_account_sync(app, account_id);
    co_return Status{};
}

// The server acts first and the store records the folder only afterwards, so a refused creation
// leaves no local record.
asio::awaitable<Status> create_shared_box_folder(const shell::AppHandle& app, shell::AppState& state,
                                                 std::string account_id, std::string address, std::string name) {
    auto found = co_await account_boxes(app, state, account_id);
    if (!found) co_return std::move(found).error();
    const mail::AccountSummary& account = found->account;
    const mail::SharedBoxListing* box = added_box(*found, address);
    if (!box) co_return CoreError::not_found("общий ящик");

    // The sign-in is copied here, not moved, because the synchronisation started at the end needs
    // it again.
    auto path = co_await mail::create_shared_box_folder_on_server(account.provider, account.email, box->address,
                                                                   box->remote, std::move(name), found->auth);
    if (!path) co_return std::move(path).error();
    // Built from the path the server answered, not from the typed name, which has been moved away.
    // The deletion builds its mark with the same function, so both sides meet on equal strings.
    const std::string key = sync::shared_folder_path(box->address, *path);
    // A folder of this name deleted a moment ago would otherwise be skipped.
    sync::forget_folder_deleted(key);
    auto recorded = co_await app.runtime().run_blocking([&] {
        // The role carries "f:" and the server path, the form in which delete_shared_box_folder
        // takes its kind: the path "Bills" gives "f:Bills".
        return mail::set_mailbox_role(state.store(), account_id, key, sync::shared_folder_key(box->address, "f:" + *path));
    });
    if (!recorded) co_return std::move(recorded).error();

    (void)events::emit_mail_updated(app.events(), 0);
    // account and box refer into found, which ends with this request; the by-value parameters give
    // the detached run copies of its own.
    asio::co_spawn(app.runtime().executor(), synchronise_box(app, state, account, *box, std::move(found->auth)),
                   asio::detached);
    co_return Status{};
}

// When the server refuses, the request returns before the mark and the pruning, so the local
// folder stays as it was.
asio::awaitable<Status> delete_shared_box_folder(const shell::AppHandle& app, shell::AppState& state,
                                                 std::string account_id, std::string address, std::string kind) {
    if (!kind.starts_with("f:")) co_return CoreError::imap("особую папку удалить нельзя");
    // Cuts off the two characters of the prefix: "f:Work/Bills" gives "Work/Bills".
    const std::string name = kind.substr(2);
    auto found = co_await account_boxes(app, state, account_id);
    if (!found) co_return std::move(found).error();
    const mail::AccountSummary& account = found->account;
    const mail::SharedBoxListing* box = added_box(*found, address);
    if (!box) co_return CoreError::not_found("общий ящик");

    // Answers the folders still on the server, which become the list to keep.
    auto left = co_await mail::delete_shared_box_folder_on_server(account.provider, account.email, box->address,
                                                                   box->remote, name, std::move(found->auth));
    if (!left) co_return std::move(left).error();
    // A synchronisation of the box that listed the folder before the delete
    // must not bring its copy back.
    sync::mark_folder_deleted(sync::shared_folder_path(box->address, name));
    std::vector<std::string> keep;
    for (const auto& folder : *left) keep.push_back(sync::shared_folder_path(box->address, folder.name));
    // The list to keep comes from a successful answer only; a failed request has returned above,
    // so it cannot pass for a box without folders and empty the local copy.
    auto pruned = co_await app.runtime().run_blocking(
        [&] { return mail::delete_shared_mailbox_folders(state.store(), account_id, box->address, keep); });
    // The folder is gone from the server by now, so this failure concerns the local copy alone.
    if (!pruned) co_return std::move(pruned).error();

    (void)events::emit_mail_updated(app.events(), 0);
    co_return Status{};
}

}  // namespace vrk::accounts
