// The organisation models of the mailboxes: for each mailbox whose organisation
// server offers a model, the gateway that forwards requests there and what the
// server said about the model; beside it, the outcome of each mailbox's last
// check for the model summary. Filled by the refresh, read by the model choice.
// Nothing here is saved: every run builds it again from the organisation server.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/org_models/registry_lock.hpp"
#include "app/records/models_status.hpp"
#include "core/gateway/llm_gateway.hpp"

namespace vrk::events {
class EventSink;
}
namespace vrk::shell {
class AppState;
}

namespace vrk::org_models {

// The outcome of a mailbox's last check against its organisation server: a
// reason code ("ok", "no_models", "old_server", "revoked", "not_staff",
// "error") and the sentence the user reads.
struct OrgModelStatus {
    std::string reason;
    std::string message;
    bool operator==(const OrgModelStatus&) const = default;
};

// One mailbox's organisation model; `info` is what the model summary writes out.
struct OrgModelEntry {
    records::OrgModelEntry info;
    gateway::LlmGatewayHandle gateway;
};

using OrgModelMap = std::map<std::string, OrgModelEntry, std::less<>>;

class OrgModelRegistry {
public:
    // The entries under the registry's asynchronous lock: `look` gets the map
    // read-only (any number of readers at once) or to change (alone). It must
    // not wait on anything while it runs.
    template <class F>
    boost::asio::awaitable<std::invoke_result_t<F&, const OrgModelMap&>> read(F look) {
        co_await lock_.lock_shared();
        SharedHold hold(lock_);
        co_return look(std::as_const(entries_));
    }
    template <class F>
    boost::asio::awaitable<std::invoke_result_t<F&, OrgModelMap&>> write(F change) {
        co_await lock_.lock();
        UniqueHold hold(lock_);
        co_return change(entries_);
    }
    // For a reader that must do more under the read lock than one look.
    RegistryLock& lock() { return lock_; }
    const OrgModelMap& entries_held() const { return entries_; }

    // The status records, behind a mutex held only for one copy or change.
    // `email` and `server` name the organisation connection the check used:
    // the mailbox as the organisation knows it and the server's base address.
    void set_status(const std::string& account_id, std::string email, std::string server, OrgModelStatus status);
    std::optional<OrgModelStatus> status(std::string_view account_id) const;
    // Every record as the model summary lists it, in account-id order.
    std::vector<records::ModelCheck> checks() const;
    // Whether a record was there.
    bool remove_status(std::string_view account_id);

    // The refresh task of a mailbox: each start takes a new turn, and a task
    // whose turn has passed makes no further attempt, so one runs per mailbox.
    std::uint64_t next_task_turn(const std::string& account_id);
    bool is_current_task_turn(std::string_view account_id, std::uint64_t turn) const;

private:
    RegistryLock lock_;
    OrgModelMap entries_;
    mutable std::mutex status_mu_;
    std::map<std::string, records::ModelCheck, std::less<>> statuses_;
    std::map<std::string, std::uint64_t, std::less<>> task_turns_;  // under status_mu_
};

// The organisation model for a mailbox, or without one the model that serves
// by default, as the user's preference for the device's own models and the
// organisation's rules allow; none where the organisation leaves the choice free.
boost::asio::awaitable<gateway::LlmGatewayHandle> org_model_gateway(shell::AppState& state,
                                                                    std::optional<std::string> account_id);

// The mailbox whose entry serves when none is named: the first account, in
// creation order, with an entry and a "space" session; else the first with an
// entry; else the smallest key. A store failure skips to the last rule.
boost::asio::awaitable<std::optional<std::string>> org_model_entry(shell::AppState& state);

// The model a personal mailbox may borrow from a work mailbox whose
// organisation lends its models: the lender's space and gateway.
boost::asio::awaitable<std::optional<std::pair<std::string, gateway::LlmGatewayHandle>>> org_model_policy(
    shell::AppState& state, std::string account_id);

// Forgets the mailbox's status record and entry; "models-changed" when an entry went.
boost::asio::awaitable<void> clear_org_models(shell::AppState& state, events::EventSink& events,
                                             std::string account_id);

}  // namespace vrk::org_models
