/*
 * Picks the model gateway for a mailbox by trying its sources in a fixed order, and describes that
 * choice as rows for the settings. require_mailbox_model takes an organisation gateway first, then
 * refuses a mailbox bound to its organisation, then tries the user's own gateway and last one that
 * an employer lends. models_status reaches its rows through branches of its own, so a change to
 * the order in one has to be carried into the other. A mailbox without an organisation session
 * counts as personal in both.
 */
#include "app/models/mailbox_model.hpp"

#include <algorithm>

#include "app/models/personal_gateway.hpp"
#include "app/org_models/org_model_registry.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::models {
namespace {

// A store failure counts as no mailboxes: the overview never fails.
std::vector<mail::AccountSummary> mailboxes(const shell::AppState& state) {
    auto listed = mail::list_accounts(state.store());
    return listed ? std::move(*listed) : std::vector<mail::AccountSummary>{};
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> org_entry_space(shell::AppState& state,
                                                                   const std::string& account_id) {
    co_return co_await state.org_models().read([&](const org_models::OrgModelMap& entries) -> std::optional<std::string> {
        auto found = entries.find(account_id);
        if (found == entries.end()) return std::nullopt;
        return found->second.info.space;
    });
}

bool is_work_mailbox(const shell::AppState& state, const std::string& account_id) {
    auto session = shell::org_for_account(state, account_id);
    return session && session->access == "space";
}

bool is_org_only_mailbox(const shell::AppState& state, const std::string& account_id) {
    auto session = shell::org_for_account(state, account_id);
    // Permission for own models is not enough: with own_models true and mode "strict" the mailbox
    // is still bound to its organisation.
    return session && session->access == "space" && (!session->own_models || session->mode == "strict");
}

boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> require_mailbox_model(
    shell::Runtime& runtime, shell::AppState& state, const std::optional<std::string>& account_id) {
    if (auto org = co_await org_models::org_model_gateway(state, account_id)) co_return org;
    // Has to come before the own gateway is tried, or the letters of a bound mailbox would go to a
    // personal or a lent model.
    if (account_id && is_org_only_mailbox(state, *account_id)) co_return CoreError::other(kWorkMailboxNeedsOrgModels);
    auto own = co_await current_gateway(runtime, state);
    // Without a mailbox the result goes back as it is, error included. With one, an error here
    // only leads on to the employer's models, and its text is dropped if there are none.
    if (!account_id || own) co_return own;
    if (auto lent = co_await org_models::org_model_policy(state, *account_id)) co_return std::move(lent->second);
    co_return CoreError::other(kPersonalMailboxHasNoModel);
}

boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> require_default_model(shell::Runtime& runtime,
                                                                                shell::AppState& state) {
    co_return co_await require_mailbox_model(runtime, state, std::nullopt);
}

boost::asio::awaitable<records::ModelsStatus> models_status(shell::Runtime& runtime, shell::AppState& state) {
    // The default entry first, then in the store's account order; entries of
    // mailboxes no longer in the store last.
    const auto default_id = co_await org_models::org_model_entry(state);
    const auto accounts = mailboxes(state);
    auto position = [&](const std::string& id) {
        auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == id; });
        // An id that is not found gives accounts.size(), one past the last real position, which
        // sorts its entry to the end.
        return static_cast<std::size_t>(it - accounts.begin());
    };
    auto sets = co_await state.org_models().read([](const org_models::OrgModelMap& entries) {
        std::vector<records::OrgModelEntry> out;
        for (const auto& [id, entry] : entries) out.push_back(entry.info);
        return out;
    });
    std::stable_sort(sets.begin(), sets.end(), [&](const auto& a, const auto& b) {
        auto rank = [&](const records::OrgModelEntry& e) {
            // The first number decides, then the second. With mailboxes A, B in the store, default
            // B and entries A, B, X, the ranks are (1,0), (0,1), (1,2), so the order is B, A, X.
            return std::pair{default_id == e.account_id ? 0 : 1, position(e.account_id)};
        };
        return rank(a) < rank(b);
    });

    const bool own = co_await has_personal_model(runtime, state);
    std::vector<records::BoxModel> boxes;
    for (const auto& account : accounts) {
        if (account.provider == mail::MailProvider::Demo) continue;
        const bool org_only = is_org_only_mailbox(state, account.id);
        const bool work = is_work_mailbox(state, account.id);
        auto space = co_await org_entry_space(state, account.id);
        // The order of the branches matters: with local models on, a mailbox that may use own
        // models gets this row even when it has an organisation entry. A bound mailbox passes on
        // to its organisation's row, or to the last one when it has no entry.
        if (state.local_models() && !org_only)
            boxes.push_back(records::BoxModel::own(
                account.id, account.email, own ? records::OwnModels::HiddenSetting : records::OwnModels::NotConnected));
        else if (space && work)
            boxes.push_back(records::BoxModel::org(account.id, account.email, *space));
        else if (space)
            boxes.push_back(records::BoxModel::personal(account.id, account.email, *space));
        else if (!org_only && own)
            boxes.push_back(records::BoxModel::own(account.id, account.email, records::OwnModels::Connected));
        else if (!org_only) {
            if (auto lent = co_await org_models::org_model_policy(state, account.id))
                boxes.push_back(records::BoxModel::employer(account.id, account.email, std::move(lent->first)));
            else
                boxes.push_back(records::BoxModel::without_models(account.id, account.email));
        } else
            boxes.push_back(records::BoxModel::work_without_org(account.id, account.email));
    }
    co_return records::ModelsStatus::assemble(std::move(sets), state.local_models(), state.org_models().checks(),
                                              std::move(boxes));
}

}  // namespace vrk::models
