// What the chat connection tests share: mailboxes in a real store, the chat
// state in a temporary folder, the vault on a private keyring, the loopback
// organisation service and homeserver, and the application with its commands.
// The connection's outside services are the test's: no domain lookup, the
// mailbox's password as the test sets it, and login-code waits that only yield.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/secrets/chat_session.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/fake_homeserver.hpp"
#include "tests/support/fake_org_service.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

class ConnectBed : public ::testing::Test {
protected:
    ConnectBed() {
        (void)net::add_test_trust_anchor(ca.ca_pem());
        chats = *chats::ChatState::load(data.path(), 0);
        services->discover = [this](std::string address) -> boost::asio::awaitable<std::optional<std::string>> {
            auto found = discovered.find(address.substr(address.find('@') + 1));
            co_return found == discovered.end() ? std::nullopt : std::optional(found->second);
        };
        services->fresh_credentials =
            [this](const mail::AccountSummary&) -> boost::asio::awaitable<Result<secrets::Credentials>> {
            if (!mailbox_password) co_return CoreError::auth("нет сохранённого входа");
            co_return secrets::Credentials(secrets::AppPassword{*mailbox_password});
        };
        // The code wait's pauses only let the test's thread act, and its clock
        // stands still; a retry's wait is noted and never ends.
        services->wait = [this](std::chrono::seconds delay) -> boost::asio::awaitable<void> {
            auto executor = co_await boost::asio::this_coro::executor;
            if (delay <= std::chrono::seconds(1)) co_return co_await boost::asio::post(executor, boost::asio::use_awaitable);
            {
                std::lock_guard lock(retries_mu);
                retry_waits.push_back(delay);
            }
            retried.notify_all();
            boost::asio::steady_timer never(executor, boost::asio::steady_timer::time_point::max());
            co_await never.async_wait(boost::asio::use_awaitable);
        };
        services->http = net::HttpOptions{};  // loopback only, whatever proxy the environment names
        services->monotonic_now = [] { return std::chrono::steady_clock::time_point{}; };
        services->run_sync = [](chat::ChatClient client) -> boost::asio::awaitable<void> {
            chat::SyncTiming timing;
            timing.spacing = std::chrono::milliseconds(0);
            co_await client.run_sync(timing);
        };
        app.managed().manage(state);
        app.managed().manage(chats);
        app.managed().manage(services);
    }

    void SetUp() override {
        std::string why_not;
        if (!PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
    }

    // A mailbox "<id>@corp.ru" whose chat user the homeserver knows, with no
    // chat session left from an earlier test.
    std::string add_mailbox(const std::string& id) {
        mail.mailbox(id, "inbox");
        const std::string user = homeserver.add_user(id + "=corp.ru");
        homeserver.accept_jwt("jwt-for-" + id + "@corp.ru", user);
        (void)secrets::app_vault().remove("chat:session:" + id);
        (void)secrets::app_vault().remove("org:session:" + id);
        return user;
    }

    std::optional<secrets::ChatSession> saved_session(const std::string& id) {
        auto saved = secrets::vault_get_chat_session(secrets::app_vault(), "chat:session:" + id);
        return saved.ok() ? *saved : std::nullopt;
    }

    chats::ChatBoxStatus status_of(const std::string& id) {
        for (const auto& s : chats->statuses(chats::chat_mailboxes(mail.store())))
            if (s.account_id == id) return s;
        return {};
    }

    // Waits, without sleeping, until `ready` holds after some "chat-status".
    void await_status(const std::function<bool()>& ready) {
        for (std::size_t seen = 1; !ready(); ++seen) app.shell().wait_for("chat-status", "", seen);
    }

    json::Value call(std::string name, json::Value args = json::Value::object()) {
        return answered(app, std::move(name), std::move(args));
    }
    std::string failure(std::string name, json::Value args) { return refused(app, std::move(name), std::move(args)); }

    TempDir dir;
    TestCa ca{dir.path(), "Vorna Chat Test CA", "chat"};
    ScriptedHttps https{ca.issue_server("service", {"localhost", "127.0.0.1"})};
    FakeHomeserver homeserver;
    FakeOrgService service{https, FakeOrganisation{.homeserver = homeserver.url(), .server_name = "vorna.test"}};
    TempDir data;
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    std::shared_ptr<chats::ChatConnectServices> services = std::make_shared<chats::ChatConnectServices>();
    std::map<std::string, std::string> discovered;  // mail domain → service base
    std::optional<std::string> mailbox_password = "пароль-ящика";
    std::mutex retries_mu;
    std::condition_variable retried;
    std::vector<std::chrono::seconds> retry_waits;
    TestApp app{commands::application_commands()};
};

}  // namespace vrk::test
