// The organisation half of the start-up connection: saved sessions go back
// into the organisation map in account order and start the mailbox's
// organisation work; a missing or unreadable session is passed over quietly.
#include <gtest/gtest.h>

#include "app/secrets/org_session.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "app/startup/org_restore.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

class QuietShell final : public shell::WindowShell {
public:
    void deliver(std::string_view, std::string_view) override {}
    void restart() override {}
    std::optional<std::string> install_update(const shell::DownloadedUpdate&) override { return std::nullopt; }
    std::optional<std::string> open_link(const std::string&) override { return std::nullopt; }
    std::optional<std::string> notify(const std::string&, const std::string&) override { return std::nullopt; }
};

TEST(OrgRestore, SavedSessionsReturnAndStartTheirWork) {
    test::TempDir data;
    auto store = shell::open_application_store(data.path());
    ASSERT_TRUE(store.ok());
    auto state = std::make_shared<shell::AppState>(*store);
    shell::ManagedStates managed;
    managed.manage(state);
    QuietShell window;
    shell::Runtime runtime{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::AppHandle app{runtime, managed, window};
    for (const char* id : {"a1", "a2", "a3", "a4"})
        ASSERT_TRUE(state->store()
                        .lock()
                        ->execute("INSERT INTO accounts (id, provider, email, label, created_at) "
                                  "VALUES (?1, 'custom', ?1 || '@corp.ru', ?1, 0)",
                                  {id})
                        .ok());

    secrets::Vault vault(std::make_shared<platform::MemoryCredentialStore>());
    secrets::OrgSession space;
    space.account_id = "a1";
    space.service = "https://org.example.ru";
    space.token = "t";
    space.access = "space";
    space.domains = {"corp.ru", "corp.com"};
    ASSERT_TRUE(secrets::vault_put_org_session(vault, "org:session:a1", space).ok());
    ASSERT_TRUE(vault.put_text("org:session:a2", "{\"broken\":").ok());
    secrets::OrgSession personal = space;
    personal.account_id = "a4";
    personal.access = "personal";
    ASSERT_TRUE(secrets::vault_put_org_session(vault, "org:session:a4", personal).ok());

    std::vector<std::string> started;
    runtime.block_on(startup::restore_org_sessions(
        app, vault, [&](shell::AppHandle, const std::string& account) { started.push_back(account); }));

    EXPECT_EQ(started, (std::vector<std::string>{"a1", "a4"}));
    EXPECT_EQ(shell::org_for_account(*state, "a1"), space);
    EXPECT_EQ(shell::org_for_account(*state, "a4"), personal);
    EXPECT_FALSE(shell::org_for_account(*state, "a2"));
    EXPECT_EQ(state->store().get_setting("space_domains:a1")->value_or(""), "corp.ru,corp.com");
    EXPECT_EQ(state->store().get_setting("space_domains:a4")->value_or("unset"), "");
}

}  // namespace
