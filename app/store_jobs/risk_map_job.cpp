/*
 * Runs the store side of the risk map as three independent blocking jobs. The attention scan
 * gathers chats and mailbox items in one call, while the register job first settles the states of
 * the given risks and then reads the figures. Its `partial` flag decides whether the register is
 * written or only read.
 */
#include "app/store_jobs/risk_map_job.hpp"

#include "app/shell/store_jobs.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/proposals/attention_scan.hpp"
#include "core/telegram/chat_context.hpp"

namespace vrk::store_jobs {

namespace {
// Enough unanswered chats to see who waits, without flooding the map.
constexpr std::size_t kWaitingChats = 30;
}  // namespace

boost::asio::awaitable<Result<std::size_t>> mailbox_count_job(shell::Runtime& runtime, StoreHandle store) {
    return shell::run_blocking(runtime, [store]() -> Result<std::size_t> {
        VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(*store));
        return accounts.size();
    });
}

boost::asio::awaitable<Result<std::vector<proposals::AttentionItem>>> attention_job(shell::Runtime& runtime,
                                                                                  StoreHandle store,
                                                                                  mail::AccountSelection accounts,
                                                                                  std::int64_t now) {
    return shell::run_blocking(runtime, [store, accounts = std::move(accounts), now] {
        // The chat list is fetched inside the job, on the blocking thread, and without the mailbox
        // choice: `accounts` is handed only to the scan.
        return proposals::collect_attention_items(*store, telegram::tg_enabled_chats_for_context(kWaitingChats),
                                                  accounts, now);
    });
}

boost::asio::awaitable<Result<RiskMap>> risk_map_job(shell::Runtime& runtime, StoreHandle store,
                                                    std::vector<proposals::CurrentRisk> current, std::int64_t now,
                                                    bool partial) {
    return shell::run_blocking(runtime, [store, current = std::move(current), now, partial]() -> Result<RiskMap> {
        RiskMap map;
        // With mailboxes A and B and a map of A alone, `current` lacks B's risks; a refresh would
        // take them as gone and close them, so only the states of the listed keys are read.
        if (partial) {
            std::vector<std::string> keys;
            for (const auto& risk : current) keys.push_back(risk.key);
            VRK_TRY_ASSIGN(map.states, proposals::risk_state(*store, keys));
        } else {
            VRK_TRY_ASSIGN(map.states, proposals::refresh_risks(*store, now, current));
        }
        // Must follow the step above: after a refresh the figures then include the risks it has
        // just opened or closed.
        VRK_TRY_ASSIGN(map.stats, proposals::risk_stats(*store, now));
        return map;
    });
}

}  // namespace vrk::store_jobs
