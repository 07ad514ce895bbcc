#include "app/models/mailbox_model.hpp"

#include <algorithm>

#include "app/models/personal_gateway.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::models {
namespace {

// A store failure counts as no mailboxes: the overview and the default choice never fail.
std::vector<mail::AccountSummary> mailboxes(const shell::AppState& state) {
    auto listed = mail::list_accounts(state.store());
    return listed ? std::move(*listed) : std::vector<mail::AccountSummary>{};
}

}  // namespace

bool is_work_mailbox(const shell::AppState& state, const std::string& account_id) {
    auto session = shell::org_for_account(state, account_id);
    return session && session->access == "space";
}

bool is_org_only_mailbox(const shell::AppState& state, const std::string& account_id) {
    auto session = shell::org_for_account(state, account_id);
    return session && session->access == "space" && (!session->own_models || session->mode == "strict");
}

std::optional<std::string> org_model_entry(const shell::AppState& state) {
    auto entries = state.models().org_models().entries();
    if (entries.empty()) return std::nullopt;
    auto has_entry = [&](const std::string& id) {
        return std::any_of(entries.begin(), entries.end(), [&](const OrgModel& m) { return m.entry.account_id == id; });
    };
    const auto accounts = mailboxes(state);
    for (const auto& account : accounts)
        if (has_entry(account.id) && is_work_mailbox(state, account.id)) return account.id;
    for (const auto& account : accounts)
        if (has_entry(account.id)) return account.id;
    return std::min_element(entries.begin(), entries.end(),
                            [](const OrgModel& a, const OrgModel& b) { return a.entry.account_id < b.entry.account_id; })
        ->entry.account_id;
}

std::optional<gateway::LlmGatewayHandle> org_model_gateway(const shell::AppState& state,
                                                           const std::optional<std::string>& account_id) {
    const auto& org = state.models().org_models();
    std::optional<std::string> key = account_id;
    if (account_id) {
        if (state.local_models() && !is_org_only_mailbox(state, *account_id)) return std::nullopt;
    } else {
        if (state.local_models()) return std::nullopt;
        key = org_model_entry(state);
        if (!key) return std::nullopt;
    }
    auto entry = org.entry(*key);
    if (!entry) return std::nullopt;
    return entry->gateway;
}

std::optional<std::pair<std::string, gateway::LlmGatewayHandle>> org_model_policy(const shell::AppState& state,
                                                                                  const std::string& account_id) {
    const auto& org = state.models().org_models();
    if (is_work_mailbox(state, account_id) || org.entry(account_id)) return std::nullopt;
    auto lenders = state.read_organisations([](const auto& sessions) {
        std::vector<std::string> ids;
        for (const auto& [id, session] : sessions)
            if (session.access == "space" && session.personal_on_org && session.mode != "strict")
                ids.push_back(id);
        return ids;
    });
    for (const auto& id : lenders)
        if (auto entry = org.entry(id)) return std::pair{entry->entry.space, entry->gateway};
    return std::nullopt;
}

boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> require_mailbox_model(
    shell::Runtime& runtime, shell::AppState& state, const std::optional<std::string>& account_id) {
    if (auto org = org_model_gateway(state, account_id)) co_return std::move(*org);
    if (account_id && is_org_only_mailbox(state, *account_id)) co_return CoreError::other(kWorkMailboxNeedsOrgModels);
    auto own = co_await current_gateway(runtime, state);
    if (!account_id || own) co_return own;
    if (auto lent = org_model_policy(state, *account_id)) co_return std::move(lent->second);
    co_return CoreError::other(kPersonalMailboxHasNoModel);
}

boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> require_default_model(shell::Runtime& runtime,
                                                                                shell::AppState& state) {
    co_return co_await require_mailbox_model(runtime, state, std::nullopt);
}

boost::asio::awaitable<records::ModelsStatus> models_status(shell::Runtime& runtime, shell::AppState& state) {
    const auto& org = state.models().org_models();

    // The default entry first, then in the store's account order; entries of
    // mailboxes no longer in the store last.
    const auto default_id = org_model_entry(state);
    const auto accounts = mailboxes(state);
    auto position = [&](const std::string& id) {
        auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == id; });
        return static_cast<std::size_t>(it - accounts.begin());
    };
    std::vector<records::OrgModelEntry> sets;
    for (auto& model : org.entries()) sets.push_back(std::move(model.entry));
    std::stable_sort(sets.begin(), sets.end(), [&](const auto& a, const auto& b) {
        auto rank = [&](const records::OrgModelEntry& e) {
            return std::pair{default_id == e.account_id ? 0 : 1, position(e.account_id)};
        };
        return rank(a) < rank(b);
    });

    const bool own = co_await has_personal_model(runtime, state);
    std::vector<records::BoxModel> boxes;
    for (const auto& account : mailboxes(state)) {
        if (account.provider == mail::MailProvider::Demo) continue;
        const bool org_only = is_org_only_mailbox(state, account.id);
        const bool work = is_work_mailbox(state, account.id);
        auto entry = org.entry(account.id);
        const bool local = state.local_models();
        if (local && !org_only)
            boxes.push_back(records::BoxModel::own(
                account.id, account.email, own ? records::OwnModels::HiddenSetting : records::OwnModels::NotConnected));
        else if (entry && work)
            boxes.push_back(records::BoxModel::org(account.id, account.email, entry->entry.space));
        else if (entry)
            boxes.push_back(records::BoxModel::personal(account.id, account.email, entry->entry.space));
        else if (!org_only && own)
            boxes.push_back(records::BoxModel::own(account.id, account.email, records::OwnModels::Connected));
        else if (!org_only) {
            if (auto lent = org_model_policy(state, account.id))
                boxes.push_back(records::BoxModel::employer(account.id, account.email, std::move(lent->first)));
            else
                boxes.push_back(records::BoxModel::without_models(account.id, account.email));
        } else
            boxes.push_back(records::BoxModel::work_without_org(account.id, account.email));
    }
    co_return records::ModelsStatus::assemble(std::move(sets), state.local_models(), org.checks(), std::move(boxes));
}

}  // namespace vrk::models
