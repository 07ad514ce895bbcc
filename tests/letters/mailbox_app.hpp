// The application around the mail reading commands in tests: the real command
// table over a store in a temp folder, a real Dovecot with a few users, the
// mailboxes signed in with their passwords, and the read-mark upload's gather
// held by the test (each wait is recorded and released by hand, so nothing
// sleeps and every pass happens when the test says).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/commands/command_list.hpp"
#include "app/letters/read_flags.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/net/trust_roots.hpp"
#include "core/store/store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/dovecot_mailbox.hpp"
#include "tests/support/held_waits.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

inline constexpr const char* kPassword = "secret";

class MailboxApp : public ::testing::Test {
protected:
    // One server for the whole program; each test uses its own users. Lines are
    // held to 8 KiB, as servers are asked to accept, so an overlong command is refused.
    static void SetUpTestSuite() {
        std::vector<DovecotServer::User> users;
        for (const char* login : {"reader@example.org", "flags@example.org", "bulk@example.org", "retry@example.org",
                                  "again@example.org"})
            users.push_back({login, kPassword});
        server = std::make_unique<DovecotServer>(std::move(users), "imap_max_line_length = 8192\n");
        ASSERT_TRUE(net::add_test_trust_anchor(server->ca_pem()));
    }
    static void TearDownTestSuite() { server.reset(); }

    MailboxApp() {
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string(), mail::store_open_hooks());
        if (!opened) throw std::runtime_error(opened.error().text());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        app.managed().manage(state);
        sync_services->fresh_credentials = [](const mail::AccountSummary&)
            -> boost::asio::awaitable<Result<mail::ImapAuth>> {
            co_return mail::ImapAuth(mail::ImapAuth::Password{kPassword});
        };
        app.managed().manage(sync_services);
        flag_services->wait = [this](std::chrono::seconds gather) -> boost::asio::awaitable<void> {
            {
                std::lock_guard lock(mu);
                gathers_asked.push_back(gather);
            }
            co_await gathers.hold();
        };
        app.managed().manage(flag_services);
    }

    // Points the mailbox at the test server (or another port) and adds it.
    std::string add_mailbox(const std::string& login, std::uint16_t port = 0) {
        point_at(login, port ? port : server->port());
        const std::string id = "custom:" + login;
        auto added = mail::insert_account(state->store(), id, mail::MailProvider::Custom, login, login, 1);
        EXPECT_TRUE(added) << added.error().text();
        return id;
    }
    static void point_at(const std::string& login, std::uint16_t port) {
        mail::set_custom_servers(login, mail::Servers{"127.0.0.1", port, "127.0.0.1", 465, ""});
    }

    void sync(const std::string& account_id) {
        auto status = app.runtime().block_on(accounts::sync_account_now(app.app(), *state, account_id));
        ASSERT_TRUE(status) << status.error().text();
    }

    // The answer's value; a failed call fails the test.
    json::Value call(std::string name, json::Value args = json::Value::object()) {
        const auto answer = app.call_and_wait(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
        return json::Value::parse(answer.json);
    }

    std::int64_t id_of_uid(const std::string& account_id, std::uint32_t uid) {
        auto conn = state->store().lock();
        auto id = conn->query_row("SELECT id FROM messages WHERE account_id = ?1 AND uid = ?2", {account_id, uid},
                                  [](const store::Row& r) { return r.integer(0); });
        EXPECT_TRUE(id) << "no letter with uid " << uid;
        return id ? *id : 0;
    }

    // Lets the gathering upload take its batch, and waits until that pass has
    // ended (the task is back at its next gather).
    void run_one_pass() {
        gathers.wait_until_held(1);
        gathers.release_first();
        gathers.wait_until_held(1);
    }

    std::vector<std::chrono::seconds> gathers_asked_so_far() {
        std::lock_guard lock(mu);
        return gathers_asked;
    }

    static inline std::unique_ptr<DovecotServer> server;
    TempDir temp;
    std::shared_ptr<shell::AppState> state;
    std::shared_ptr<accounts::AccountSyncServices> sync_services = std::make_shared<accounts::AccountSyncServices>();
    std::shared_ptr<letters::ReadFlagServices> flag_services = std::make_shared<letters::ReadFlagServices>();
    std::mutex mu;
    std::vector<std::chrono::seconds> gathers_asked;
    TestApp app{commands::application_commands()};
    // Its timers belong to the runtime's workers: they go before the runtime does.
    HeldWaits gathers;
};

}  // namespace vrk::test
