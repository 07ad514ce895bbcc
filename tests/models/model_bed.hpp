// What the model-choice tests share: an application state on a fresh store
// with one personal and one work mailbox, a clock the test moves, a provider
// list the test sets (its reads counted), and organisation models the test
// puts in place, each with a gateway known by its label.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app/models/model_state.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/store/store.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

// Answers every request with its own label; the label names it in assertions.
class LabelledGateway final : public gateway::LlmGateway {
public:
    explicit LabelledGateway(std::string label) : label_(std::move(label)) {}
    std::string label() const override { return label_; }
    boost::asio::awaitable<Result<gateway::AskResult>> complete(gateway::ChatRequest request) override {
        gateway::AskResult r;
        r.text = label_;
        r.model = label_;
        r.sent = std::move(request.messages);
        co_return r;
    }

private:
    std::string label_;
};

class FakeOrgModels final : public models::OrgModelLookup {
public:
    void put(const std::string& account_id, const std::string& space) {
        std::lock_guard lock(mu_);
        models::OrgModel m;
        m.entry.account_id = account_id;
        m.entry.email = account_id;
        m.entry.space = space;
        m.gateway = std::make_shared<LabelledGateway>("org:" + space);
        map_[account_id] = std::move(m);
    }
    std::optional<models::OrgModel> entry(const std::string& account_id) const override {
        std::lock_guard lock(mu_);
        auto it = map_.find(account_id);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    std::vector<models::OrgModel> entries() const override {
        std::lock_guard lock(mu_);
        std::vector<models::OrgModel> out;
        for (const auto& [id, m] : map_) out.push_back(m);
        return out;
    }
    std::vector<records::ModelCheck> checks() const override { return {}; }

private:
    mutable std::mutex mu_;
    std::map<std::string, models::OrgModel> map_;
};

struct ModelBed {
    static constexpr const char* kPersonal = "custom:me@mail.ru";
    static constexpr const char* kWork = "custom:me@corp.ru";

    ModelBed() {
        auto opened = store::Store::open_file((dir.path() / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        EXPECT_TRUE(mail::insert_account(state->store(), kPersonal, mail::MailProvider::Custom, "me@mail.ru", "Я", 1).ok());
        EXPECT_TRUE(mail::insert_account(state->store(), kWork, mail::MailProvider::Custom, "me@corp.ru", "Я", 2).ok());
        state->models().use_clock(clock);
        state->models().use_org_models(org);
        state->models().use_provider_reader([this]() -> Result<gateway::Providers> {
            ++list_reads;
            std::lock_guard lock(list_mu);
            if (refuse_reads) return CoreError::auth("связка ключей заперта");
            return providers;
        });
    }

    // A provider list whose default builds (no request is made while building).
    void configure_own_provider() {
        std::lock_guard lock(list_mu);
        providers.items = {gateway::ProviderEntry{"p1", "Claude", gateway::GatewayConfig{gateway::Anthropic{"k", "own", false}, {}}}};
        providers.default_id = "p1";
    }
    // A session with the organisation: `access` "space" makes a work mailbox.
    void session(const std::string& account_id, std::string access, bool own_models = true, std::string mode = "",
                 bool personal_on_org = false) {
        secrets::OrgSession s;
        s.account_id = account_id;
        s.access = std::move(access);
        s.own_models = own_models;
        s.mode = std::move(mode);
        s.personal_on_org = personal_on_org;
        s.org = "Корпорация";
        state->put_organisation(account_id, s);
    }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }

    TempDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeOrgModels> org = std::make_shared<FakeOrgModels>();
    std::shared_ptr<shell::AppState> state;
    std::mutex list_mu;
    gateway::Providers providers;
    bool refuse_reads = false;
    std::atomic<int> list_reads{0};
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

}  // namespace vrk::test
