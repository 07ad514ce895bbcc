// The model choice over the registry: which organisation model serves a
// mailbox, by the user's preference for the device's own models and by the
// organisation's rules, and which one serves when no mailbox is named.
#include <gtest/gtest.h>

#include "app/org_models/org_model_registry.hpp"
#include "core/gateway/demo_gateway.hpp"
#include "tests/org_models/org_models_bed.hpp"

namespace vrk::test {
namespace {

secrets::OrgSession session(const std::string& account, const std::string& access, bool own_models = true,
                            const std::string& mode = "", bool personal_on_org = false) {
    secrets::OrgSession s;
    s.account_id = account;
    s.access = access;
    s.own_models = own_models;
    s.mode = mode;
    s.personal_on_org = personal_on_org;
    return s;
}

gateway::LlmGatewayHandle put_entry(OrgModelsBed& bed, const std::string& account, const std::string& space = "S") {
    auto gateway = std::make_shared<gateway::DemoGateway>();
    bed.run(bed.state->org_models().write([&](org_models::OrgModelMap& m) {
        org_models::OrgModelEntry entry;
        entry.info.account_id = account;
        entry.info.space = space;
        entry.gateway = gateway;
        m.insert_or_assign(account, std::move(entry));
        return true;
    }));
    return gateway;
}

struct Choice {
    std::string name;
    bool local;
    std::optional<secrets::OrgSession> session;
    bool entry;
    bool served;  // whether the mailbox's own entry serves
};

class RegistryChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(RegistryChoice, MailboxModel) {
    const Choice& c = GetParam();
    OrgModelsBed bed(c.local);
    if (c.session) bed.state->put_organisation("a1", *c.session);
    gateway::LlmGatewayHandle entry = c.entry ? put_entry(bed, "a1") : nullptr;
    put_entry(bed, "a2");  // never substituted for a1's
    auto chosen = bed.run(org_models::org_model_gateway(*bed.state, "a1"));
    EXPECT_EQ(chosen, c.served ? entry : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    OrgModels, RegistryChoice,
    ::testing::Values(
        Choice{"own_models_off", false, std::nullopt, true, true},
        Choice{"own_models_off_without_entry", false, session("a1", "space"), false, false},
        Choice{"local_without_session", true, std::nullopt, true, false},
        Choice{"local_personal_session", true, session("a1", "personal", false, "strict"), true, false},
        Choice{"local_space_free_choice", true, session("a1", "space", true, ""), true, false},
        Choice{"local_space_strict", true, session("a1", "space", true, "strict"), true, true},
        Choice{"local_space_no_own_models", true, session("a1", "space", false, ""), true, true},
        Choice{"local_space_no_own_models_no_entry", true, session("a1", "space", false, ""), false, false}),
    [](const auto& info) { return info.param.name; });

TEST(OrgModelRegistry, DefaultEntryAndLending) {
    OrgModelsBed bed;
    EXPECT_EQ(bed.run(org_models::org_model_entry(*bed.state)), std::nullopt);
    EXPECT_EQ(bed.run(org_models::org_model_gateway(*bed.state, std::nullopt)), nullptr);

    // Accounts in creation order: b (personal session), then a (space).
    bed.mail.mailbox("b", "inbox");
    bed.mail.mailbox("a", "inbox");
    bed.state->put_organisation("b", session("b", "personal"));
    bed.state->put_organisation("a", session("a", "space", true, "", true));
    put_entry(bed, "b");
    auto a_gateway = put_entry(bed, "a", "Лес");
    EXPECT_EQ(bed.run(org_models::org_model_entry(*bed.state)), "a");
    EXPECT_EQ(bed.run(org_models::org_model_gateway(*bed.state, std::nullopt)), a_gateway);

    // Entries only under accounts that are gone: the smallest key.
    OrgModelsBed stale;
    put_entry(stale, "z");
    put_entry(stale, "m");
    EXPECT_EQ(stale.run(org_models::org_model_entry(*stale.state)), "m");
    // On the device's own models nothing serves by default.
    OrgModelsBed local(true);
    put_entry(local, "m");
    EXPECT_EQ(local.run(org_models::org_model_gateway(*local.state, std::nullopt)), nullptr);

    // A personal mailbox borrows from a lending space; not a space mailbox, and
    // not from a strict organisation.
    auto lent = bed.run(org_models::org_model_policy(*bed.state, "p"));
    ASSERT_TRUE(lent);
    EXPECT_EQ(lent->first, "Лес");
    EXPECT_EQ(lent->second, a_gateway);
    EXPECT_EQ(bed.run(org_models::org_model_policy(*bed.state, "a")), std::nullopt);
    EXPECT_EQ(bed.run(org_models::org_model_policy(*bed.state, "b")), std::nullopt);  // has its own entry
    bed.state->put_organisation("a", session("a", "space", true, "strict", true));
    EXPECT_EQ(bed.run(org_models::org_model_policy(*bed.state, "p")), std::nullopt);
}

TEST(OrgModelRegistry, ClearingTellsTheFrontEndOnlyWhenAnEntryWent) {
    OrgModelsBed bed;
    bed.state->org_models().set_status("a1", "ivan@corp.ru", "https://corp.ru", {"ok", "x"});
    bed.run(org_models::clear_org_models(*bed.state, bed.events, "a1"));
    EXPECT_FALSE(bed.status("a1"));
    EXPECT_EQ(bed.events.count("models-changed"), 0u);
    put_entry(bed, "a1");
    bed.run(org_models::clear_org_models(*bed.state, bed.events, "a1"));
    EXPECT_FALSE(bed.has_entry("a1"));
    EXPECT_EQ(bed.events.count("models-changed"), 1u);
}

}  // namespace
}  // namespace vrk::test
