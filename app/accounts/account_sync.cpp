#include "app/accounts/account_sync.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "app/accounts/account_sync_guard.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/accounts/failure_kinds.hpp"
#include "app/accounts/sync_retry.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;
using RunResult = Result<sync::FolderSyncResult>;

// Waits before the second, third and fourth attempt of a run that failed on a
// passing network trouble.
constexpr std::array<std::chrono::seconds, 3> kRetryWaits = {std::chrono::seconds(3), std::chrono::seconds(8),
                                                            std::chrono::seconds(20)};
// A failure that has lasted this long is shown even when nobody asked for the run.
constexpr std::int64_t kShowFailureAfter = 600;
// A refusal over too many connections or a download limit lifts slowly: retry as
// late as for an old failure.
constexpr std::int64_t kSlowFailureAge = 300;
constexpr std::string_view kConnectionLimitMarker = "одновременных подключений";
constexpr std::string_view kQuotaMarker = "лимит загрузки";

// A provider's daily download limit: retrying within minutes only spends
// connections the provider refuses anyway. The IMAP layer words Gmail's stop
// in a text of its own, which does not carry the marker.
bool is_quota_stop(std::string_view outcome) {
    return outcome.find(kQuotaMarker) != std::string_view::npos ||
           outcome.find(mail::kGmailDailyLimitText) != std::string_view::npos;
}

std::shared_ptr<spdlog::logger> sync_log() { return log::module_logger("vrk_lib"); }

// The failure's text, or for a run that went through the problems it noted.
std::optional<std::string> outcome_text(const RunResult& result) {
    if (!result) return result.error().text();
    if (result->notes.empty()) return std::nullopt;
    std::string joined;
    for (const auto& note : result->notes) {
        if (!joined.empty()) joined += "; ";
        joined += note;
    }
    return joined;
}

asio::awaitable<RunResult> run_with_retries(const shell::AppHandle& app, shell::AppState& state,
                                            const std::string& account_id, const AccountSyncServices& services) {
    for (std::size_t attempt = 0;; ++attempt) {
        auto result = co_await services.run_mailbox(app, state, account_id);
        if (result || attempt == kRetryWaits.size() || !is_transient_error(result.error().text())) co_return result;
        co_await services.pause(kRetryWaits[attempt]);
    }
}

}  // namespace

asio::awaitable<RunResult> sync_account_now(const shell::AppHandle& app, shell::AppState& state,
                                            std::string account_id) {
    auto guard = begin_account_sync(state, account_id);
    if (!guard) {
        state.sync_again().insert(account_id);
        co_return sync::FolderSyncResult{};
    }
    const AccountSyncServices& services = account_sync_services(app);

    RunResult result = co_await run_with_retries(app, state, account_id, services);
    while (state.sync_again().erase(account_id)) result = co_await services.run_mailbox(app, state, account_id);

    const std::optional<std::string> outcome = outcome_text(result);
    const bool asked = state.sync_requested().erase(account_id);
    const std::int64_t now = services.now();
    std::int64_t first = now;
    if (outcome)
        first = state.sync_failing_since(account_id, now);
    else
        state.clear_sync_failing(account_id);

    bool recorded = true;
    if (outcome) {
        const bool limit = outcome->find(kConnectionLimitMarker) != std::string::npos;
        const bool quota = is_quota_stop(*outcome);
        const bool auth = is_auth_failure(*outcome);
        if (!auth) {
            auto found = co_await app.runtime().run_blocking([&] { return mail::find_account(state.store(), account_id); });
            if (found) schedule_sync_retry(app, account_id, limit || quota ? kSlowFailureAge : now - first);
        }
        recorded = asked || limit || quota || auth || now - first >= kShowFailureAfter;
    }

    if (!result)
        (void)events::emit_sync_progress(app.events(), {account_id, events::SyncPhase::Done, 0, 0, 0});
    if (recorded) {
        (void)co_await app.runtime().run_blocking([&] {
            return mail::set_sync_status(state.store(), account_id,
                                         outcome ? std::optional<std::string_view>(*outcome) : std::nullopt, now);
        });
    } else {
        sync_log()->info("синхронизация {}: {} — повторю сама", account_id, *outcome);
    }
    (void)events::emit_unit_event(app.events(), events::names::kAccountsUpdated);
    if (result && result->stored != 0 && services.proposal_search) services.proposal_search(app, false);

    co_return result;
}

namespace {

asio::awaitable<void> background_sync(shell::AppHandle app, std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    auto status = co_await sync_account_now(app, *state, account_id);
    if (!status) sync_log()->warn("синхронизация {}: {}", account_id, status.error().text());
}

}  // namespace

void spawn_account_sync(const shell::AppHandle& app, std::string account_id) {
    asio::co_spawn(app.runtime().executor(), background_sync(app, std::move(account_id)), asio::detached);
}

}  // namespace vrk::accounts
