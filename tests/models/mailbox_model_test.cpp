// Which model serves a mailbox: the whole decision table of the organisation's
// rules, the local-models switch, own and employer models; and the current
// personal gateway's lazy install with its once-a-minute retry.
#include <gtest/gtest.h>

#include "app/models/mailbox_model.hpp"
#include "app/models/personal_gateway.hpp"
#include "core/gateway/demo_gateway.hpp"
#include "tests/models/model_bed.hpp"

namespace vrk::test {
namespace {

constexpr const char* kOwn = "Anthropic · own";
constexpr const char* kLender = "custom:boss@corp.ru";

std::string served(ModelBed& bed, const std::optional<std::string>& account) {
    auto got = bed.run(models::require_mailbox_model(bed.runtime, *bed.state, account));
    return got ? (*got)->label() : "error: " + got.error().text();
}

TEST(MailboxModel, DecisionTable) {
    enum class Box { OrgOnlyNoOwnModels, OrgOnlyStrict, WorkWithOwnModels, Personal };
    struct Case {
        const char* name;
        Box box;
        bool local;
        bool entry;
        bool own;
        bool employer;
        std::string expected;
    };
    const std::string W = std::string("error: ") + models::kWorkMailboxNeedsOrgModels;
    const std::string P = std::string("error: ") + models::kPersonalMailboxHasNoModel;
    const std::vector<Case> cases = {
        // org-only, entry: the entry, whatever L and own models say
        {"org-only entry", Box::OrgOnlyNoOwnModels, false, true, true, false, "org:Корпорация"},
        {"org-only entry, L", Box::OrgOnlyNoOwnModels, true, true, true, false, "org:Корпорация"},
        {"strict entry, L", Box::OrgOnlyStrict, true, true, false, false, "org:Корпорация"},
        // org-only, no entry: W even with an own provider
        {"org-only no entry", Box::OrgOnlyNoOwnModels, false, false, true, false, W},
        {"strict no entry, L", Box::OrgOnlyStrict, true, false, true, false, W},
        // not org-only, entry: L false takes the entry, L true own else P
        {"work entry", Box::WorkWithOwnModels, false, true, true, false, "org:Корпорация"},
        {"personal entry", Box::Personal, false, true, false, false, "org:Корпорация"},
        {"work entry, L, own", Box::WorkWithOwnModels, true, true, true, false, kOwn},
        {"personal entry, L, own", Box::Personal, true, true, true, false, kOwn},
        {"personal entry, L, no own", Box::Personal, true, true, false, true, P},
        // work mailbox, not org-only, no entry: own else P; never employer models
        {"work no entry, own", Box::WorkWithOwnModels, false, false, true, true, kOwn},
        {"work no entry, no own", Box::WorkWithOwnModels, false, false, false, true, P},
        // personal, no entry: own, else employer, else P
        {"personal own", Box::Personal, false, false, true, true, kOwn},
        {"personal employer", Box::Personal, false, false, false, true, "org:Лендер"},
        {"personal employer, L", Box::Personal, true, false, false, true, "org:Лендер"},
        {"personal nothing", Box::Personal, false, false, false, false, P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBed bed;
        std::string box = ModelBed::kWork;
        switch (c.box) {
            case Box::OrgOnlyNoOwnModels: bed.session(box, "space", false); break;
            case Box::OrgOnlyStrict: bed.session(box, "space", true, "strict"); break;
            case Box::WorkWithOwnModels: bed.session(box, "space", true); break;
            case Box::Personal: box = ModelBed::kPersonal; bed.session(box, "personal"); break;
        }
        if (c.entry) bed.org->put(box, "Корпорация");
        if (c.own) bed.configure_own_provider();
        if (c.employer) {
            bed.session(kLender, "space", true, "", true);
            bed.org->put(kLender, "Лендер");
        }
        bed.state->set_local_models(c.local);
        EXPECT_EQ(served(bed, box), c.expected);
    }
}

TEST(MailboxModel, WithoutMailboxTheWorkEntryServesThenOwnThenItsError) {
    ModelBed bed;
    EXPECT_EQ(served(bed, std::nullopt), std::string("error: ") + models::kNoModelText);

    bed.session(ModelBed::kWork, "space");
    bed.org->put(ModelBed::kPersonal, "Личное");
    bed.org->put(ModelBed::kWork, "Работа");
    // The work mailbox's entry serves although the personal one comes first.
    EXPECT_EQ(served(bed, std::nullopt), "org:Работа");

    bed.state->set_local_models(true);
    bed.configure_own_provider();
    bed.state->models().retry_at() = 0;
    EXPECT_EQ(served(bed, std::nullopt), kOwn);
}

TEST(PersonalGateway, RetriesTheVaultOnceAMinuteAndAtOnceAfterAReload) {
    ModelBed bed;
    auto current = [&] { return bed.run(models::current_gateway(bed.runtime, *bed.state)); };

    auto first = current();
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().text(), models::kNoModelText);
    EXPECT_EQ(bed.list_reads, 1);

    bed.clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(current().error().text(), models::kNoModelText);
    EXPECT_EQ(bed.list_reads, 1) << "within the minute the vault is not read";

    bed.clock->advance(std::chrono::seconds(30));
    EXPECT_FALSE(current().ok());
    EXPECT_EQ(bed.list_reads, 2);

    ASSERT_TRUE(models::reload_gateway(gateway::Providers{}, *bed.state).ok());
    EXPECT_EQ(bed.state->models().retry_at(), 0);
    EXPECT_FALSE(current().ok());
    EXPECT_EQ(bed.list_reads, 3) << "after a reload the next call reads at once";

    // A clock set back keeps failing at once until it passes the attempt by a minute.
    bed.clock->set_unix_ms(bed.clock->unix_ms() - 3'600'000);
    EXPECT_FALSE(current().ok());
    EXPECT_EQ(bed.list_reads, 3);

    // Once installed, the provider's gateway is answered without any read.
    bed.configure_own_provider();
    bed.state->models().retry_at() = 0;
    ASSERT_TRUE(current().ok());
    EXPECT_EQ(bed.list_reads, 4);
    EXPECT_EQ((*current())->label(), kOwn);
    EXPECT_TRUE(bed.run(models::has_personal_model(bed.runtime, *bed.state)));
    EXPECT_EQ(bed.list_reads, 4);
}

TEST(PersonalGateway, ARefusedVaultReadIsTheKeyringTextAndIsRetriedAtOnce) {
    ModelBed bed;
    bed.refuse_reads = true;
    auto current = [&] { return bed.run(models::current_gateway(bed.runtime, *bed.state)); };
    auto refused = current();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), models::keyring_refused_text("авторизация: связка ключей заперта"));
    EXPECT_NE(refused.error().text().find("Secret Service"), std::string::npos);
    EXPECT_FALSE(current().ok());
    EXPECT_EQ(bed.list_reads, 2);
}

// A provider command that replaces the slot while the lazy load reads the list
// wins: the older default read before the change is not put back.
TEST(PersonalGateway, TheLazyInstallNeverOverwritesANewerGateway) {
    ModelBed bed;
    bed.configure_own_provider();  // the list as read names the older default
    bed.state->models().use_provider_reader([&]() -> Result<gateway::Providers> {
        gateway::Providers changed;
        changed.items = {gateway::ProviderEntry{"p2", "Claude", gateway::GatewayConfig{gateway::Anthropic{"k", "newer", false}, {}}}};
        changed.default_id = "p2";
        EXPECT_TRUE(models::reload_gateway(changed, *bed.state).ok());
        return bed.providers;
    });
    auto got = bed.run(models::current_gateway(bed.runtime, *bed.state));
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ((*got)->label(), "Anthropic · newer");
    EXPECT_EQ(bed.state->models().gateway().get().gateway->label(), "Anthropic · newer");
}

}  // namespace
}  // namespace vrk::test
