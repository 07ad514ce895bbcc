// What the organisation model tests share: a fake organisation server on
// loopback, the application state over a mail store, the events the code
// sends and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/org_models/org_model_refresh.hpp"
#include "app/shell/app_state.hpp"
#include "core/events/event_sink.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {

// Keeps each event as a copied name and payload. The lock lets code on the runtime's threads
// deliver while the test reads, and the readers return copies or counts, never references into the
// list.
class RecordedEvents final : public events::EventSink {
public:
    void deliver(std::string_view name, std::string_view payload) override {
        std::lock_guard lock(mu_);
        events_.emplace_back(std::string(name), std::string(payload));
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const auto& e : events_) out.push_back(e.first);
        return out;
    }
    std::size_t count(std::string_view name) const {
        std::lock_guard lock(mu_);
        std::size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& e : events_) n += e.first == name;
        return n;
    }
    void clear() {
        std::lock_guard lock(mu_);
        events_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<std::pair<std::string, std::string>> events_;
};

struct OrgModelsBed : GatewayBed {
    explicit OrgModelsBed(bool local_models = false) {
        // Written before the state is built over the same store, so the state finds the setting
        // there from the start.
        if (local_models) (void)mail.store().set_setting("models.local", "1");
        state = std::make_unique<shell::AppState>(mail.handle());
    }

    // An empty base means the bed's own fake server. The same base goes into the account and the
    // endpoint, and the bed's clock is passed on so that advancing it moves the time limits of the
    // calls.
    org_models::OrgServerLink link(std::string base = {}) {
        net::HttpOptions options;
        options.clock = clock;
        if (base.empty()) base = fake.origin();
        return {{base, "token-1", "ivan@corp.ru"}, chat::ServiceEndpoint(base, options)};
    }

    // The result holds pointers to this bed and lambdas that capture it, so it must not outlive
    // the bed.
    org_models::OrgRefreshServices services() {
        org_models::OrgRefreshServices s;
        s.state = state.get();
        s.events = &events;
        s.clock = clock;
        // Notes the account and then really forgets it, first in the state and then in its models,
        // so tests can check both the call and its effect. The proxy callback below only records.
        s.forget_session = [this](std::string account) -> boost::asio::awaitable<void> {
            forgotten.push_back(account);
            state->forget_organisation(account);
            co_await org_models::clear_org_models(*state, events, account);
        };
        s.apply_tg_proxy = [this](std::string proxy, std::string space) -> boost::asio::awaitable<void> {
            proxies.emplace_back(proxy, space);
            co_return;
        };
        return s;
    }

    // Runs one refresh to its end with newly built services and link; what it recorded stays in
    // the bed across calls.
    Status refresh(const std::string& account, std::string base = {}) {
        return run(org_models::refresh_org_models(services(), account, link(std::move(base))));
    }

    std::optional<org_models::OrgModelStatus> status(const std::string& account) {
        return state->org_models().status(account);
    }
    bool has_entry(const std::string& account) {
        return run(state->org_models().read([&](const org_models::OrgModelMap& m) { return m.contains(account); }));
    }

    // Declared before state, which is built on its handle, so the state is destroyed first.
    MailStore mail;
    std::unique_ptr<shell::AppState> state;
    RecordedEvents events;
    std::vector<std::string> forgotten;
    std::vector<std::pair<std::string, std::string>> proxies;
};

}  // namespace vrk::test
