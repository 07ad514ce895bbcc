#include "app/letters/read_flags.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <exception>
#include <utility>
#include <vector>

#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/failure_kinds.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/seen_flags.hpp"
#include "core/mail/letters/letter_lookups.hpp"

namespace vrk::letters {

namespace asio = boost::asio;

asio::awaitable<void> ReadFlagServices::pause() const { return shell::wait_for(wait, gather); }

const ReadFlagServices& read_flag_services(const shell::AppHandle& app) {
    if (const auto* registered = app.managed().find<ReadFlagServices>()) return *registered;
    static const ReadFlagServices real;
    return real;
}

Status apply_seen(const shell::AppHandle& app, shell::AppState& state, std::int64_t id, bool seen) {
    VRK_TRY_ASSIGN(std::optional<mail::LetterLocation> place, mail::set_seen(state.store(), id, seen));
    if (!place) return {};
    const bool start = state.with_seen_queue_and_pushers([&](auto& queue, auto& pushers) {
        queue[place->account_id].push_back(mail::PendingSeen{place->folder, place->uid, seen});
        return pushers.insert(place->account_id).second;
    });
    if (start) asio::co_spawn(app.runtime().executor(), push_seen_flags(app, place->account_id), asio::detached);
    return {};
}

namespace {

std::shared_ptr<spdlog::logger> commands_log() { return log::module_logger("vrk_lib::commands"); }

// One pass over the batch's groups, in order; `done` counts the groups stored.
asio::awaitable<Status> push_groups(const shell::AppHandle& app, shell::AppState& state, const std::string& account_id,
                                    const std::vector<mail::SeenGroup>& groups, std::size_t& done) {
    // The arguments of each co_await are named first: g++ 12 destroys a
    // temporary that lives across a co_await twice.
    auto lookup = [account_id](store::Store& store) { return mail::find_account(store, account_id); };
    auto found = co_await shell::with_store(app.runtime(), state, std::move(lookup));
    if (!found) co_return std::move(found).error();
    // A demo mailbox has no server: its marks live in the store alone.
    if (found->provider == mail::MailProvider::Demo) {
        done = groups.size();
        co_return Status{};
    }
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, *found);
    if (!auth) co_return std::move(auth).error();
    const mail::ImapPace pace = read_flag_services(app).pace;
    for (const auto& group : groups) {
        std::string folder_key = group.folder;
        std::string address = found->email;
        mail::ImapAuth group_auth = *auth;
        auto opened = co_await mail::connect_for_folder(std::move(folder_key), std::move(address),
                                                        std::move(group_auth), found->provider, pace);
        if (!opened) co_return std::move(opened).error();
        std::string folder = opened->folder;
        std::vector<std::uint32_t> uids = group.uids;
        auto stored =
            co_await mail::store_seen_group(opened->session, std::move(folder), std::move(uids), group.seen, pace);
        co_await mail::imap_logout(opened->session, pace);
        if (!stored) co_return stored;
        ++done;
    }
    co_return Status{};
}

// The batch taken out of the queue, or nothing: then the task has left the
// running set in the same hold of the locks, and ends.
std::optional<std::vector<mail::PendingSeen>> take_batch(shell::AppState& state, const std::string& account_id) {
    return state.with_seen_queue_and_pushers(
        [&](auto& queue, auto& pushers) -> std::optional<std::vector<mail::PendingSeen>> {
            auto entry = queue.find(account_id);
            if (entry == queue.end() || entry->second.empty()) {
                if (entry != queue.end()) queue.erase(entry);
                pushers.erase(account_id);
                return std::nullopt;
            }
            auto batch = std::move(entry->second);
            queue.erase(entry);
            return batch;
        });
}

// The changes of the groups not stored, each not queued again before, go back
// to the front of the queue: what was queued since is newer and still wins.
void requeue_undone(shell::AppState& state, const std::string& account_id, const std::vector<mail::SeenGroup>& groups,
                    std::size_t done) {
    std::vector<mail::PendingSeen> again;
    for (std::size_t i = done; i < groups.size(); ++i)
        for (const std::uint32_t uid : groups[i].retriable)
            again.push_back(mail::PendingSeen{groups[i].folder, uid, groups[i].seen, true});
    if (again.empty()) return;
    state.with_seen_queue([&](auto& queue) {
        auto& list = queue[account_id];
        list.insert(list.begin(), std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
    });
}

}  // namespace

asio::awaitable<void> push_seen_flags(shell::AppHandle app, std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    try {
        const ReadFlagServices& services = read_flag_services(app);
        for (;;) {
            co_await services.pause();
            auto batch = take_batch(*state, account_id);
            if (!batch) co_return;
            const auto groups = mail::seen_groups(*batch);
            std::size_t done = 0;
            auto pushed = co_await push_groups(app, *state, account_id, groups, done);
            if (pushed) continue;
            const std::string text = pushed.error().text();
            commands_log()->warn("{}{}", kSeenPassWarning, text);
            if (accounts::is_transient_error(text)) requeue_undone(*state, account_id, groups, done);
        }
    } catch (...) {
        shell::record_fault(std::current_exception(), "флаги «прочитано» " + account_id);
        // Without its task the mailbox would never get one again.
        state->with_seen_queue_and_pushers([&](auto&, auto& pushers) { return pushers.erase(account_id); });
    }
}

}  // namespace vrk::letters
