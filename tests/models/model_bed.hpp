// What the model-choice tests share: an application state on a fresh store
// with one personal and one work mailbox, a clock the test moves, a provider
// list the test sets (its reads counted), and organisation models the test
// puts in the registry, each with a gateway known by its label.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app/models/model_state.hpp"
#include "app/org_models/org_model_registry.hpp"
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
                 bool personal_on_org = false, std::string org = "Корпорация") {
        secrets::OrgSession s;
        s.account_id = account_id;
        s.access = std::move(access);
        s.own_models = own_models;
        s.mode = std::move(mode);
        s.personal_on_org = personal_on_org;
        s.org = std::move(org);
        state->put_organisation(account_id, s);
    }

    // An organisation model entry for the mailbox; its gateway's label is "org:" + space unless given.
    void put_org(const std::string& account_id, const std::string& space, std::string label = "") {
        org_models::OrgModelEntry e;
        e.info.account_id = account_id;
        e.info.email = account_id;
        e.info.space = space;
        e.gateway = std::make_shared<LabelledGateway>(label.empty() ? "org:" + space : std::move(label));
        run(state->org_models().write([&](org_models::OrgModelMap& m) { m.insert_or_assign(account_id, e); return true; }));
    }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }

    TempDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<shell::AppState> state;
    std::mutex list_mu;
    gateway::Providers providers;
    bool refuse_reads = false;
    std::atomic<int> list_reads{0};
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

}  // namespace vrk::test
