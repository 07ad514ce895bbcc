/*
 * Sorts the user's mailboxes by the model source that serves them and gets one assistant answer
 * out of however many groups result. Each mailbox is placed by a key, and mailboxes with equal
 * keys form a group. No group or a single group means one run with the request passed on as it
 * came. Several groups run in sequence, each with a model chosen through its first mailbox, and
 * their outcomes, failures included, are merged into one text at the end.
 */
#include "app/models/assistant_groups.hpp"

#include <algorithm>

#include "app/models/mailbox_model.hpp"
#include "app/models/model_group_title.hpp"
#include "app/models/personal_gateway.hpp"
#include "app/org_models/org_model_registry.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::models {
namespace {

namespace asio = boost::asio;

// Joins the distinct model names of a merged answer, as in "A · B".
constexpr std::string_view kModelSeparator = " · ";

// Mailboxes one model serves, in the store's account order.
struct MailboxGroup {
    // Empty for mailboxes left to the user's own models, and also for those that found no
    // organisation's model; otherwise it names the organisation source.
    std::string key;
    // Holds at least one id once the group is built; the model choice and the title both read
    // front() without a check.
    std::vector<std::string> ids;
    // It holds a mailbox that only its organisation's models may read, and
    // they are not connected: no model may be asked for the whole group.
    bool needs_org_models = false;
};

// Where one mailbox belongs. The default value, an empty key with no flag, is the group of the
// user's own models.
struct Placement {
    std::string key;
    bool needs_org_models = false;
};

// Decides the group of one mailbox by the first rule that fits, so the order of the checks is the
// policy. When no rule fits, the mailbox still gets the empty key, and the lack of a model shows
// up later as the error of the model choice.
asio::awaitable<Placement> place(shell::Runtime& runtime, shell::AppState& state, const std::string& id) {
    const bool org_only = is_org_only_mailbox(state, id);
    if (state.local_models() && !org_only) co_return Placement{};
    if (auto space = co_await org_entry_space(state, id)) co_return Placement{std::move(*space)};
    // Has to stand before the check for a personal model: otherwise a mailbox restricted to its
    // organisation would join the personal group without the flag that blocks it.
    if (org_only) co_return Placement{{}, true};
    if (co_await has_personal_model(runtime, state)) co_return Placement{};
    // Reached only without local or personal models. The prefix marks the key as an employer's, so
    // it is told apart from the plain space key returned above.
    if (auto lent = co_await org_models::org_model_policy(state, id))
        co_return Placement{std::string(kEmployerGroupPrefix) + lent->first};
    co_return Placement{};
}

// Demonstration mailboxes and, with a selection, the unselected ones stay out.
asio::awaitable<Result<std::vector<MailboxGroup>>> group_mailboxes(
    shell::Runtime& runtime, shell::AppState& state, const std::optional<std::vector<std::string>>& selection) {
    auto listed = co_await shell::with_store(runtime, state, [](store::Store& s) { return mail::list_accounts(s); });
    if (!listed) co_return std::move(listed).error();
    std::vector<MailboxGroup> groups;
    for (const auto& account : *listed) {
        if (account.provider == mail::MailProvider::Demo) continue;
        // Without a selection every account passes this test; ids in the selection that match no
        // stored account are simply never met.
        if (selection && std::find(selection->begin(), selection->end(), account.id) == selection->end()) continue;
        auto placed = co_await place(runtime, state, account.id);
        // Groups appear in the order of their first mailbox. Accounts a, b, c with keys "", "s1",
        // "" give the groups {a, c} and {b}.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == placed.key; });
        // The iterator is taken anew from insert, since growing the vector may invalidate the old
        // one.
        if (group == groups.end()) group = groups.insert(groups.end(), MailboxGroup{std::move(placed.key), {}, false});
        group->ids.push_back(account.id);
        // Once set, the flag stays: a single restricted mailbox blocks the whole group it shares,
        // including mailboxes a personal model could have read.
        group->needs_org_models = group->needs_org_models || placed.needs_org_models;
    }
    co_return groups;
}

asio::awaitable<Result<gateway::LlmGatewayHandle>> group_model(shell::Runtime& runtime, shell::AppState& state,
                                                               const MailboxGroup& group) {
    // Refused before any model is looked up. Otherwise the first mailbox stands for all, because
    // equal keys mean the same source.
    if (group.needs_org_models) co_return CoreError::other(kWorkMailboxNeedsOrgModels);
    co_return co_await require_mailbox_model(runtime, state, group.ids.front());
}

// With no group (nothing selected, or only demonstration mailboxes) the model
// that serves without a mailbox.
asio::awaitable<Result<gateway::LlmGatewayHandle>> sole_model(shell::Runtime& runtime, shell::AppState& state,
                                                              const std::vector<MailboxGroup>& groups) {
    if (groups.empty()) co_return co_await require_default_model(runtime, state);
    co_return co_await group_model(runtime, state, groups.front());
}

// The title is kept beside the result so that a failed group can still be shown under its heading.
struct GroupOutcome {
    std::string title;
    Result<agent::AgentAnswer> answer;
};

// Needs at least one outcome: on an empty list none_of is true and front() would have nothing to
// return. The caller comes here only with two groups or more.
Result<agent::AgentAnswer> join(std::vector<GroupOutcome> outcomes) {
    const bool all_failed = std::none_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.answer.ok(); });
    if (all_failed) return std::move(outcomes.front().answer).error();
    agent::AgentAnswer joined;
    std::vector<std::string> labels;
    for (auto& outcome : outcomes) {
        if (!joined.answer.empty()) joined.answer += "\n\n";
        joined.answer += "**" + outcome.title + "**\n\n";
        // A failed group contributes its heading and error text only; it adds no cards, steps,
        // messages or model name.
        if (!outcome.answer) {
            joined.answer += "Не получилось: " + outcome.answer.error().text();
            continue;
        }
        auto& part = *outcome.answer;
        joined.answer += part.answer;
        std::move(part.cards.begin(), part.cards.end(), std::back_inserter(joined.cards));
        std::move(part.steps.begin(), part.steps.end(), std::back_inserter(joined.steps));
        std::move(part.messages.begin(), part.messages.end(), std::back_inserter(joined.messages));
        // Names are kept once, in order of first use: groups answered by A, B and A give "A · B".
        if (std::find(labels.begin(), labels.end(), part.model) == labels.end()) labels.push_back(part.model);
    }
    for (const auto& label : labels) {
        if (!joined.model.empty()) joined.model += kModelSeparator;
        joined.model += label;
    }
    return joined;
}

}  // namespace

asio::awaitable<Result<agent::AgentAnswer>> run_assistant_groups(shell::AppHandle app, shell::AppState& state,
                                                                  AssistantRequest request,
                                                                  AskAssistant ask_assistant) {
    std::optional<std::vector<std::string>> selection;
    // An empty list is treated as no selection for the grouping, while request.accounts itself
    // stays untouched for the single run below.
    if (request.accounts && !request.accounts->empty()) selection = *request.accounts;
    auto groups = co_await group_mailboxes(app.runtime(), state, selection);
    if (!groups) co_return std::move(groups).error();

    // At most one group: one run over the selection exactly as the page sent it.
    if (groups->size() <= 1) {
        auto model = co_await sole_model(app.runtime(), state, *groups);
        if (!model) co_return std::move(model).error();
        co_return co_await ask_assistant(app, state, std::move(request.request_id), std::move(request.prompt),
                                         std::move(request.history), std::move(request.accounts), std::move(*model));
    }

    // The groups run one after the other, so each group's step events come
    // before the next group's.
    std::vector<GroupOutcome> outcomes;
    // The request's fields are copied into each run because the next group needs them again, and
    // group.ids replaces the requested accounts so that a model sees only its own mailboxes.
    for (const auto& group : *groups) {
        auto title = model_group_title(group.key, state, group.ids.front());
        auto model = co_await group_model(app.runtime(), state, group);
        if (!model) {
            // A group without a model is recorded and the loop goes on, so the other groups still
            // get their answers.
            outcomes.push_back({std::move(title), std::move(model).error()});
            continue;
        }
        // Awaited apart from the braces: GCC 12 destroys a temporary twice when
        // a co_await stands inside a braced initialiser.
        auto answer = co_await ask_assistant(app, state, request.request_id, request.prompt, request.history, group.ids,
                                             std::move(*model));
        outcomes.push_back(GroupOutcome{std::move(title), std::move(answer)});
    }
    co_return join(std::move(outcomes));
}

}  // namespace vrk::models
