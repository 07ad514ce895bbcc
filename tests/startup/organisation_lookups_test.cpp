// The organisation map's lookups: an account's server is only ever its own
// organisation's, the distinct servers, the domain rule of a space and the
// stored list of a space's domains.
#include <gtest/gtest.h>

#include "app/shell/organisation_lookups.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

secrets::OrgSession session(std::string account, std::string access, std::string service, std::string token) {
    secrets::OrgSession s;
    s.account_id = std::move(account);
    s.email = s.account_id + "@example.ru";
    s.access = std::move(access);
    s.service = std::move(service);
    s.token = std::move(token);
    return s;
}

class OrganisationLookups : public ::testing::Test {
protected:
    OrganisationLookups() {
        auto opened = store::Store::open_file((temp / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_unique<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
    }
    test::TempDir temp;
    std::unique_ptr<shell::AppState> state;
};

TEST_F(OrganisationLookups, AnAccountNeverGetsAnotherOrganisationsServer) {
    state->put_organisation("a-personal-no-token", session("a-personal-no-token", "personal", "https://a.org", ""));
    state->put_organisation("b-guest", session("b-guest", "guest", "https://b.org", "tb"));
    state->put_organisation("c-space", session("c-space", "space", "  https://c.org//  ", "tc"));

    struct Case {
        std::optional<std::string> account;
        std::optional<shell::OrgConnection> server;
    };
    const std::vector<Case> cases = {
        {"c-space", shell::OrgConnection{"https://c.org", "tc", "c-space@example.ru"}},
        {"a-personal-no-token", std::nullopt},
        {"b-guest", std::nullopt},
        {"unknown", std::nullopt},
        // Without an account any organisation's first usable entry may serve.
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto account = c.account ? std::optional<std::string_view>(*c.account) : std::nullopt;
        EXPECT_EQ(shell::org_server_for_account(*state, account), c.server) << c.account.value_or("-");
    }
    EXPECT_EQ(shell::org_for_account(*state, "b-guest")->service, "https://b.org");
    EXPECT_EQ(shell::org_for_account(*state, "нет"), std::nullopt);
}

TEST_F(OrganisationLookups, DistinctServersIgnoreCaseAndTrailingSlash) {
    state->put_organisation("1", session("1", "space", "https://Org.example/", "t1"));
    state->put_organisation("2", session("2", "space", "https://org.example", "t2"));
    state->put_organisation("3", session("3", "personal", "https://personal.example", "t3"));
    state->put_organisation("4", session("4", "space", "https://other.example", ""));
    const auto servers = shell::distinct_org_servers(*state);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0], (shell::OrgConnection{"https://Org.example", "t1", "1@example.ru"}));
}

TEST_F(OrganisationLookups, ASpaceAdmitsOnlyItsDomainsUnlessExternalBoxesAreAllowed) {
    auto space = session("work", "space", "https://org.example", "t");
    space.org = "Острел";
    space.external_boxes = false;
    space.domains = {"ostrel.ru", "ostrel.com"};
    state->put_organisation("work", space);

    EXPECT_EQ(shell::check_space_domain_policy(*state, " Ivan@OSTREL.RU "), std::nullopt);
    // A domain in Cyrillic letters, listed with capitals, admits itself however it is typed.
    space.domains.push_back("Острел.РФ");
    state->put_organisation("work", space);
    EXPECT_EQ(shell::check_space_domain_policy(*state, "ivan@ОСТРЕЛ.рф"), std::nullopt);
    space.domains.pop_back();
    state->put_organisation("work", space);
    EXPECT_EQ(shell::check_space_domain_policy(*state, "ivan@gmail.com"),
              "в «Острел» рядом с рабочим ящиком подключаются только ящики доменов: ostrel.ru, ostrel.com — так "
              "решил администратор пространства");

    space.org.clear();
    state->put_organisation("work", space);
    EXPECT_NE(shell::check_space_domain_policy(*state, "ivan@gmail.com")->find("в вашей организации"),
              std::string::npos);
    space.external_boxes = true;
    state->put_organisation("work", space);
    EXPECT_EQ(shell::check_space_domain_policy(*state, "ivan@gmail.com"), std::nullopt);

    shell::save_space_domains(state->store(), space);
    EXPECT_EQ(state->store().get_setting("space_domains:work").value(), "ostrel.ru,ostrel.com");
    space.access = "personal";
    shell::save_space_domains(state->store(), space);
    EXPECT_EQ(state->store().get_setting("space_domains:work").value(), "");
}

}  // namespace
