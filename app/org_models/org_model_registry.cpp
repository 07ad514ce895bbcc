/*
 * Remembers for each mailbox how its last check ended and which gateway serves it, and chooses the
 * gateway for a request. Status records and task turns sit behind a plain mutex, the entries
 * behind an asynchronous readers-writer lock, and no function here holds both at once. The
 * choosing functions combine the entries with the organisation sessions and return the gateway
 * handle after the entries are unlocked. A null handle or an empty optional means that no
 * organisation model serves the request.
 */
#include "app/org_models/org_model_registry.hpp"

#include <vector>

#include "app/shell/app_state.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::org_models {

namespace asio = boost::asio;

void OrgModelRegistry::set_status(const std::string& account_id, std::string email, std::string server,
                                  OrgModelStatus status) {
    // Filled by position: the reason goes into the record's `status` and the message into its
    // `note`, where status() finds them again. Built before the mutex is taken, so the lock covers
    // only the change of the map.
    records::ModelCheck check{account_id, std::move(email), std::move(server), std::move(status.reason),
                              std::move(status.message)};
    std::lock_guard hold(status_mu_);
    statuses_.insert_or_assign(account_id, std::move(check));
}

std::optional<OrgModelStatus> OrgModelRegistry::status(std::string_view account_id) const {
    std::lock_guard hold(status_mu_);
    auto found = statuses_.find(account_id);
    if (found == statuses_.end()) return std::nullopt;
    return OrgModelStatus{found->second.status, found->second.note};
}

std::vector<records::ModelCheck> OrgModelRegistry::checks() const {
    std::lock_guard hold(status_mu_);
    std::vector<records::ModelCheck> all;
    all.reserve(statuses_.size());
    for (const auto& [account_id, check] : statuses_) all.push_back(check);
    return all;
}

bool OrgModelRegistry::remove_status(std::string_view account_id) {
    std::lock_guard hold(status_mu_);
    auto found = statuses_.find(account_id);
    if (found == statuses_.end()) return false;
    statuses_.erase(found);
    return true;
}

std::uint64_t OrgModelRegistry::next_task_turn(const std::string& account_id) {
    std::lock_guard hold(status_mu_);
    // A missing counter starts at 0, so a mailbox's first start gets turn 1. A second start makes
    // it 2, and the task still holding 1 then fails is_current_task_turn.
    return ++task_turns_[account_id];
}

bool OrgModelRegistry::is_current_task_turn(std::string_view account_id, std::uint64_t turn) const {
    std::lock_guard hold(status_mu_);
    auto found = task_turns_.find(account_id);
    return found != task_turns_.end() && found->second == turn;
}

namespace {

bool is_space_session(const shell::AppState& state, std::string_view account_id) {
    auto session = shell::org_for_account(state, account_id);
    return session && session->access == "space";
}

gateway::LlmGatewayHandle gateway_of(const OrgModelMap& entries, std::string_view account_id) {
    auto found = entries.find(account_id);
    return found == entries.end() ? nullptr : found->second.gateway;
}

// The choice of org_model_entry, made while the caller holds the read lock.
std::optional<std::string> choose_default_entry(shell::AppState& state, const OrgModelMap& entries) {
    // Also keeps the last rule from dereferencing begin() of an empty map.
    if (entries.empty()) return std::nullopt;
    if (auto accounts = mail::list_accounts(state.store())) {
        // Two passes, so a "space" session beats an earlier account: with accounts A, B, C,
        // entries for B and C, and a "space" session only on C, the choice is C and not B.
        for (const auto& account : *accounts)
            if (entries.contains(account.id) && is_space_session(state, account.id)) return account.id;
        for (const auto& account : *accounts)
            if (entries.contains(account.id)) return account.id;
    }
    return entries.begin()->first;
}

}  // namespace

asio::awaitable<std::optional<std::string>> org_model_entry(shell::AppState& state) {
    auto& registry = state.org_models();
    co_await registry.lock().lock_shared();
    // The hold only releases, so it must come after the awaited lock_shared(). It has to outlive
    // the choice, because entries_held() is a bare reference into the guarded map.
    SharedHold hold(registry.lock());
    co_return choose_default_entry(state, registry.entries_held());
}

asio::awaitable<gateway::LlmGatewayHandle> org_model_gateway(shell::AppState& state,
                                                             std::optional<std::string> account_id) {
    auto& registry = state.org_models();
    const bool local = state.local_models();
    if (account_id) {
        if (local) {
            // On the device's own models the organisation's model serves only
            // where the organisation leaves no choice.
            auto session = shell::org_for_account(state, *account_id);
            if (!session || session->access != "space") co_return nullptr;
            // With `own_models` set, any mode but "strict" ends here without a gateway; "strict"
            // goes on to the look-up.
            if (session->own_models && session->mode != "strict") co_return nullptr;
        }
        co_return co_await registry.read([&](const OrgModelMap& entries) { return gateway_of(entries, *account_id); });
    }
    if (local) co_return nullptr;
    // The lock is let go between the choice and the look-up, so an entry erased in between gives a
    // null handle.
    auto chosen = co_await org_model_entry(state);
    if (!chosen) co_return nullptr;
    co_return co_await registry.read([&](const OrgModelMap& entries) { return gateway_of(entries, *chosen); });
}

asio::awaitable<std::optional<std::pair<std::string, gateway::LlmGatewayHandle>>> org_model_policy(
    shell::AppState& state, std::string account_id) {
    if (is_space_session(state, account_id)) co_return std::nullopt;
    auto& registry = state.org_models();
    const bool own_entry =
        co_await registry.read([&](const OrgModelMap& entries) { return entries.contains(account_id); });
    if (own_entry) co_return std::nullopt;
    // Gathered before the entries are locked; an organisation in "strict" mode is left out even if
    // `personal_on_org` is set.
    const auto lenders = state.read_organisations([](const auto& sessions) {
        std::vector<std::string> ids;
        for (const auto& [key, session] : sessions)
            if (session.access == "space" && session.personal_on_org && session.mode != "strict")
                ids.push_back(session.account_id);
        return ids;
    });
    co_return co_await registry.read(
        [&](const OrgModelMap& entries) -> std::optional<std::pair<std::string, gateway::LlmGatewayHandle>> {
            // The first lender in session order that has an entry wins; those without one are
            // passed over.
            for (const auto& id : lenders) {
                auto found = entries.find(id);
                if (found != entries.end()) return std::pair{found->second.info.space, found->second.gateway};
            }
            return std::nullopt;
        });
}

asio::awaitable<void> clear_org_models(shell::AppState& state, events::EventSink& events, std::string account_id) {
    auto& registry = state.org_models();
    registry.remove_status(account_id);
    // The write lock is already released when the event goes out, so a listener may read the
    // entries at once.
    const bool removed = co_await registry.write([&](OrgModelMap& entries) { return entries.erase(account_id) > 0; });
    if (removed) (void)events::emit_unit_event(events, events::names::kModelsChanged);
}

}  // namespace vrk::org_models
