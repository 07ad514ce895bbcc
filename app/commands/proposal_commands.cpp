#include "app/commands/proposal_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/calendar/event_upload.hpp"
#include "app/models/letter_analysis.hpp"
#include "app/models/proposal_run.hpp"
#include "app/records/analyze_result.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/proposals/accept_proposal.hpp"
#include "core/proposals/letter_proposal.hpp"
#include "core/proposals/open_proposals.hpp"
#include "core/proposals/proposal_rows.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;

// The plain bodies run as jobs on the blocking pool; the coroutines talk to
// servers and run their store work as jobs of their own.

void proposals_changed(AppHandle& app) {
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
}

// Unlike tasks, a proposal of no mailbox belongs to none of the chosen ones.
Result<std::vector<proposals::ProposalDto>> proposals(AppState& state,
                                                      std::optional<std::vector<std::string>> accounts) {
    VRK_TRY_ASSIGN(auto list, proposals::list_open_proposals(state.store(), "new", time::unix_seconds_now()));
    if (accounts && !accounts->empty())
        std::erase_if(list, [&](const proposals::ProposalDto& p) {
            return std::find(accounts->begin(), accounts->end(), p.account_id) == accounts->end();
        });
    return list;
}

// Every mailbox's pending events go up, not only this proposal's: one call
// also catches up what an earlier unreachable server left local. The answer
// waits for the uploads, but none of them can fail the acceptance.
boost::asio::awaitable<Status> accept_proposal(AppHandle app, AppState& state, std::int64_t id, std::string title,
                                               std::int64_t start, bool has_time,
                                               std::optional<std::string> response) {
    const proposals::Acceptance accepted{id, std::move(title), start, has_time, response.value_or("accepted")};
    auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return proposals::accept_proposal(store, accepted, time::unix_seconds_now());
    });
    if (!stored) co_return std::move(stored).error();
    co_await calendar::push_events_of_every_link(app, state);
    proposals_changed(app);
    co_return Status{};
}

Status decline_proposal(AppHandle& app, AppState& state, std::int64_t id) {
    VRK_TRY(proposals::decline_proposal(state.store(), id));
    proposals_changed(app);
    return {};
}

// The letters become due for analysis again and a run searches them afresh;
// the answer does not wait for it.
Result<records::AnalyzeResult> reset_proposals(AppHandle& app, AppState& state) {
    VRK_TRY(proposals::expire_new_proposals(state.store()));
    proposals_changed(app);
    models::start_proposal_run(app);
    return records::AnalyzeResult{};
}

records::AnalyzeResult analyze_recent_now(AppHandle& app, AppState&) {
    models::start_proposal_run(app);
    return records::AnalyzeResult{};
}

// Announced whatever the outcome: the page reloads its list either way.
Result<std::string> propose_from_message(AppHandle& app, AppState& state, std::int64_t message_id, std::string kind,
                                         std::string title, std::optional<std::string> quote,
                                         std::optional<std::int64_t> start, std::optional<bool> has_time,
                                         std::optional<std::string> who) {
    const proposals::LetterProposal proposal{message_id, std::move(kind),          std::move(title), quote.value_or(""),
                                             start,      has_time.value_or(false), who.value_or("")};
    VRK_TRY_ASSIGN(auto outcome, proposals::propose_from_letter(state.store(), proposal, time::unix_seconds_now()));
    proposals_changed(app);
    return outcome;
}

// Announced after every analysis that ends well, even one that added nothing.
boost::asio::awaitable<Result<proposals::AnalyzeReport>> analyze_message_report(AppHandle app, AppState& state,
                                                                                std::int64_t message_id) {
    auto report = co_await models::analyze_letter(app, state, message_id);
    if (report) proposals_changed(app);
    co_return report;
}

boost::asio::awaitable<Result<std::uint64_t>> analyze_message(AppHandle app, AppState& state,
                                                              std::int64_t message_id) {
    auto report = co_await analyze_message_report(app, state, message_id);
    if (!report) co_return std::move(report).error();
    co_return report->added;
}

}  // namespace

void register_proposal_commands(CommandTable& table) {
    table.async<"proposals", "accounts">(proposals);
    table.async<"accept_proposal", "id", "title", "start", "hasTime", "response">(accept_proposal);
    table.async<"decline_proposal", "id">(decline_proposal);
    table.async<"reset_proposals">(reset_proposals);
    table.async<"propose_from_message", "messageId", "kind", "title", "quote", "start", "hasTime", "who">(
        propose_from_message);
    table.async<"analyze_message", "messageId">(analyze_message);
    table.async<"analyze_message_report", "messageId">(analyze_message_report);
    table.async<"analyze_recent_now">(analyze_recent_now);
}

}  // namespace vrk::commands
