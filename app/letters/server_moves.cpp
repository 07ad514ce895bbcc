// The pass keeps nothing between calls: every call reads the marks afresh, so
// a pass cut short is simply done again by the next one. Store work runs as
// blocking jobs; no lock is held across a server exchange but the pass's turn.
#include "app/letters/server_moves.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "app/accounts/account_lookup.hpp"
#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/failure_kinds.hpp"
#include "app/letters/letter_moves.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/shell/task_turns.hpp"
#include "app/store_jobs/listing_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/sync/shared_mailbox.hpp"
#include "core/text/unicode.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;

// Waits before the second and the third attempt of a group.
constexpr std::uint64_t kRetryWaits[] = {2, 6};

// One pass at a time in the whole process.
shell::TaskTurns& pass_turns() {
    // A function-local static is built on first use and shared by every caller, which is what
    // makes the turn process-wide.
    static shell::TaskTurns turns;
    return turns;
}

using GroupKey = std::tuple<std::string, std::string, std::string>;  // account, folder, action

// The letters that one session handles together. Both vectors are filled in step, so ids[i] and
// uids[i] are the same letter: the store work uses the ids, the server commands the UIDs.
struct Group {
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> uids;
};

// The role of the local folder the letters end up in.
std::string local_role(const std::string& folder, const std::string& action) {
    // A letter from a shared box stays in that box, so its role is a key made of the lower-cased
    // box name and the action. For the user's own folders the action itself is the role: "archive"
    // gives "archive".
    if (auto shared = sync::parse_shared_folder(folder)) {
        const std::string box = text::to_lower(shared->first);
        return action == "inbox" ? sync::shared_folder_key(box, "inbox")
                                 : sync::shared_folder_key(box, action);
    }
    return action;
}

// The target folder of a move on the open session, created when it is a missing archive.
asio::awaitable<Result<std::string>> move_target(mail::FolderSession& open,
                                                 const std::string& action) {
    // Set when the session is on a shared mailbox; folders are then looked up and named below this
    // root.
    const std::optional<std::string>& root = open.shared_root;
    if (action == "inbox") {
        // INBOX is a name fixed by IMAP, so the user's own inbox needs no folder listing.
        if (!root) co_return std::string("INBOX");
        auto roles = co_await mail::folder_roles(open.session, root);
        if (!roles) co_return std::move(roles).error();
        for (const auto& entry : *roles)
            if (entry.role == "inbox") co_return entry.name;
        // No listed folder carries the inbox role, so the conventional name below the root is
        // used; a root "Shared/box" gives "Shared/box/INBOX".
        co_return *root + "/INBOX";
    }
    // Two layers to check: the outer result fails when the lookup itself fails, while an empty
    // inner value means the server answered but has no such folder.
    auto found = co_await mail::find_special_folder(open.session, root, action);
    if (!found) co_return std::move(found).error();
    if (*found) co_return std::move(**found);
    // Only the archive is created on demand. A missing junk or trash folder ends the move with an
    // error, before any letter is touched.
    if (action == "archive") {
        std::string archive = root ? *root + "/Archive" : std::string("Archive");
        auto created = co_await mail::imap_subscribe(open.session, archive);
        if (!created)
            co_return CoreError::imap("на сервере нет папки «Архив», и создать её не удалось: " +
                                      created.error().text());
        co_return archive;
    }
    if (action == "junk") co_return CoreError::imap("на сервере нет папки «Спам»");
    co_return CoreError::imap(std::string(mail::kNoTrashText));
}

// What became of a group's server work.
struct ServerOutcome {
    Status status;
    // A deletion the server refused after the session opened: the letters are
    // still there, so their marks stay for a later pass.
    bool deletion_refused = false;
};

// One attempt in a session of its own. An open failure returns with deletion_refused still false;
// once the session is open, every path runs on to the logout, so a failed command does not leave
// the session behind.
asio::awaitable<ServerOutcome> server_work(const MoveServices& services,
                                           const mail::AccountSummary& account,
                                           const mail::ImapAuth& auth, const std::string& folder,
                                           const std::string& action, const Group& group) {
    auto open = co_await mail::connect_for_folder(folder, account.email, auth, account.provider,
                                                  services.pace);
    if (!open) co_return ServerOutcome{std::move(open).error()};
    ServerOutcome outcome;
    if (action == "purge") {
        outcome.status = co_await mail::purge_letters(open->session, open->folder, group.uids);
        // Set on any failed purge, passing ones included; the caller looks at it only when it
        // gives the group up.
        outcome.deletion_refused = !outcome.status.ok();
    } else {
        auto target = co_await move_target(*open, action);
        if (!target)
            outcome.status = std::move(target).error();
        else
            outcome.status = co_await mail::move_or_copy(open->session, open->folder, group.uids,
                                                         std::move(*target));
    }
    // The outcome is already settled here, and the logout does not change it.
    co_await mail::imap_logout(open->session, services.pace);
    co_return outcome;
}

std::string id_list(const std::vector<std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
    return out + "]";
}

// Carries the group out; answers whether it was, after logging and telling a failure.
asio::awaitable<bool> handle_group(const shell::AppHandle& app, shell::AppState& state,
                                   const GroupKey& key, const Group& group) {
    // These names refer into `key`, which the caller's map keeps alive while this coroutine is
    // suspended.
    const auto& [account_id, folder, action] = key;
    const MoveServices& services = move_services(app);
    // The common end of every failure. The log always gets a warning; a passing error stops there,
    // leaving marks in place and the user untold. Any other error clears the marks unless
    // keep_marks is set, and then sends the event. It always answers false, so callers can return
    // its result directly.
    auto fail = [&](const CoreError& error, bool keep_marks) -> asio::awaitable<bool> {
        log::module_logger("vrk_lib::commands")
            ->warn("перемещение писем {}: {}", id_list(group.ids), error.text());
        if (accounts::is_transient_error(error.text())) co_return false;
        if (!keep_marks)
            (void)co_await shell::run_blocking(app.runtime(), [&] {
                // An empty flag takes the mark off, so later passes no longer pick these letters
                // up.
                return mail::set_pending_flags(state.store(), group.ids, std::nullopt);
            });
        (void)events::emit_str_event(app.events(), events::names::kMoveFailed, error.text());
        co_return false;
    };

    // Account and sign-in are obtained once, before the attempts, and shared by them all; a
    // failure here is not retried within this pass.
    auto account = co_await accounts::find_account(app, state, account_id);
    if (!account) co_return co_await fail(account.error(), false);
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, *account);
    if (!auth) co_return co_await fail(auth.error(), false);

    ServerOutcome outcome;
    // Attempt 0 failing waits 2 s, attempt 1 waits 6 s, and attempt 2 finds no wait left and ends
    // the loop. Success or a lasting error ends it at once. Each attempt opens a new session, so a
    // broken connection is not reused.
    for (std::size_t attempt = 0;; ++attempt) {
        outcome = co_await server_work(services, *account, *auth, folder, action, group);
        if (outcome.status.ok() || attempt >= std::size(kRetryWaits) ||
            !accounts::is_transient_error(outcome.status.error().text()))
            break;
        co_await mail::pause_seconds(kRetryWaits[attempt], services.pace.wait);
    }
    if (!outcome.status) co_return co_await fail(outcome.status.error(), outcome.deletion_refused);

    const std::string role = local_role(folder, action);
    // Reached only after the server reported success, so the store does not record a move that the
    // server refused. For a purge the last argument is true, telling the store that the letters
    // were deleted rather than moved.
    auto applied = co_await shell::run_blocking(app.runtime(), [&] {
        return mail::apply_moves(state.store(), role, account_id, group.ids, action == "purge");
    });
    if (!applied) co_return co_await fail(applied.error(), false);
    co_return true;
}

}  // namespace

asio::awaitable<void> execute_moves(const shell::AppHandle& app,
                                    std::optional<std::vector<std::int64_t>> ids) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    // The list is read only after the turn is taken, so it reflects what the previous pass has
    // recorded. The guard below gives the turn back on every way out, early returns included.
    co_await pass_turns().take();
    shell::TurnHeld turn(pass_turns());

    // Used twice, since a synchronisation in between can change the UIDs.
    auto list = [&]() {
        return shell::run_blocking(app.runtime(),
                                   [state] { return jobs::pending_outgoing_job(state->store()); });
    };
    auto pending = co_await list();
    if (!pending) co_return;
    // Only a pass for named letters synchronises to find missing UIDs; a general pass leaves such
    // letters marked and skips them below.
    if (ids) {
        const std::set<std::int64_t> wanted(ids->begin(), ids->end());
        std::erase_if(*pending,
                      [&](const mail::PendingOutgoing& m) { return !wanted.count(m.id); });
        // A set, so an account with several letters lacking a UID is synchronised once.
        std::set<std::string> unplaced;
        for (const auto& move : *pending)
            if (move.uid == 0) unplaced.insert(move.account_id);
        if (!unplaced.empty()) {
            // A letter without its server UID gets one from a synchronisation first.
            std::set<std::int64_t> kept;
            for (const auto& move : *pending) kept.insert(move.id);
            for (const auto& account : unplaced)
                (void)co_await accounts::sync_account_now(app, *state, account);
            // The old rows still hold UID 0, so they are read again. The filter on `kept` then
            // leaves out letters marked while the synchronisation ran.
            pending = co_await list();
            if (!pending) co_return;
            std::erase_if(*pending,
                          [&](const mail::PendingOutgoing& m) { return !kept.count(m.id); });
        }
    }

    std::map<GroupKey, Group> groups;
    for (const auto& move : *pending) {
        // UID 0 stands for no known place on the server, so there is nothing to address; the mark
        // stays for a later pass.
        if (move.uid == 0) continue;
        // The first letter of a key creates its group. Two letters of one account and folder, one
        // to archive and one to purge, make two groups and so two sessions.
        Group& group = groups[{move.account_id, move.folder, move.pending}];
        group.ids.push_back(move.id);
        group.uids.push_back(move.uid);
    }
    // Groups run one after another, and a failed one does not stop the rest. Collecting accounts
    // in a set gives one synchronisation per account, started after the last group, however many
    // of its groups succeeded.
    std::set<std::string> touched;
    for (const auto& [key, group] : groups)
        if (co_await handle_group(app, *state, key, group)) touched.insert(std::get<0>(key));

    (void)events::emit_mail_updated(app.events(), 1);
    for (const auto& account : touched) accounts::spawn_account_sync(app, account);
}

}  // namespace vrk::letters
