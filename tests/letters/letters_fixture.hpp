// The letter commands against a real Dovecot: the mailbox is synchronised into
// the store by the application's own synchronisation, and the commands are
// served by the application's command table. The undo window's wait is held
// until the test lets it go, the desktop's opener and file manager are
// recorded instead of run, and every sign-in of the application is counted.
// Nothing sleeps.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/letters/letter_files.hpp"
#include "app/letters/letter_moves.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/dovecot.hpp"

namespace vrk::test {

inline constexpr const char* kLogin = "letters@example.org";
inline constexpr const char* kPassword = "secret";
inline constexpr const char* kAccount = "custom:letters@example.org";

// One desktop call: "open" or "show", and the file.
struct DesktopCall {
    std::string kind;
    std::filesystem::path file;
    bool operator==(const DesktopCall&) const = default;
};

class LettersOnDovecot : public AccountSyncTest {
  protected:
    static void SetUpTestSuite() {
        server =
            std::make_unique<DovecotServer>(std::vector<DovecotServer::User>{{kLogin, kPassword}});
        ASSERT_TRUE(net::add_test_trust_anchor(server->ca_pem()));
        ServerOutOfReach::point_at(server->port());
    }
    static void TearDownTestSuite() { server.reset(); }

    LettersOnDovecot() {
        services->fresh_credentials =
            [this](const mail::AccountSummary&) -> boost::asio::awaitable<Result<mail::ImapAuth>> {
            ++sign_ins;
            co_return mail::ImapAuth(mail::ImapAuth::Password{kPassword});
        };
        add_account(kAccount, kLogin);

        moves->wait = [this](std::chrono::seconds delay) -> boost::asio::awaitable<void> {
            EXPECT_EQ(delay, letters::kUndoWindow);
            co_await windows.hold();
        };
        managed.manage(moves);

        files->local_folder = [this]() -> Result<std::filesystem::path> {
            return temp.path() / "local";
        };
        files->download_folder = [this]() -> Result<std::filesystem::path> {
            return temp.path() / "Downloads";
        };
        files->open_file = [this](const std::filesystem::path& file) {
            return record({"open", file});
        };
        files->show_in_folder = [this](const std::filesystem::path& file) {
            return record({"show", file});
        };
        managed.manage(files);
    }

    // The answer's JSON, or "error: " and the error's text.
    std::string answer(std::string name, json::Value args) {
        auto a = serve_into_slot(table, app, std::move(name), std::move(args))->wait();
        if (a.ok) return a.json;
        auto text = json::parse_strict(a.json);
        return "error: " + (text.ok() && text->is_string() ? text->get<std::string>() : a.json);
    }

    // The mailbox sends through the SMTP server on `smtp_port` over STARTTLS (the security of port 587).
    void send_through_port(letters::SendingServices& sending, std::uint16_t smtp_port) {
        mail::Servers servers;
        servers.imap_host = "127.0.0.1";
        servers.imap_port = server->port();
        servers.smtp_host = "127.0.0.1";
        servers.smtp_port = 587;
        mail::set_custom_servers(kLogin, servers);
        sending.route.connect_port = smtp_port;
    }

    void sync() {
        auto synced = sync_now(kAccount);
        ASSERT_TRUE(synced) << synced.error().text();
    }

    std::int64_t letter_id(const std::string& message_id) {
        auto conn = state->store().lock();
        auto id = conn->query_row("SELECT id FROM messages WHERE message_id = ?1", {message_id},
                                  [](const store::Row& r) { return r.integer(0); });
        EXPECT_TRUE(id.ok()) << message_id << ": " << (id.ok() ? "" : id.error().text());
        return id.ok() ? *id : 0;
    }

    // A session of the test's own on the mailbox.
    boost::asio::awaitable<mail::ImapSession> session() {
        mail::ImapAuth auth(mail::ImapAuth::Password{kPassword});
        auto opened =
            co_await mail::imap_open_session("127.0.0.1", server->port(), kLogin, std::move(auth));
        if (!opened) throw std::runtime_error(opened.error().text());
        co_return std::move(*opened);
    }

    void imap(const std::string& what, std::vector<mail::imap::Command> commands) {
        runtime.block_on(
            [this, what, commands = std::move(commands)]() -> boost::asio::awaitable<void> {
                auto s = co_await session();
                for (const auto& command : commands) {
                    auto reply = co_await s.client().run(command);
                    if (!reply) throw std::runtime_error(what + ": " + command.name() + " refused");
                }
            }());
    }

    void append(const std::string& folder, const std::string& letter) {
        mail::imap::Command command("APPEND");
        command.string(folder).literal(letter);
        imap("APPEND", {std::move(command)});
    }

    // How many letters the folder holds on the server.
    std::uint32_t on_server(const std::string& folder) {
        return runtime.block_on([this, folder]() -> boost::asio::awaitable<std::uint32_t> {
            auto s = co_await session();
            auto status = co_await mail::select_folder(s, folder);
            if (!status) throw std::runtime_error(status.error().text());
            co_return status->exists;
        }());
    }

    // While it lives, the mailbox's servers point at a port nobody listens on:
    // whatever still works made no connection.
    struct ServerOutOfReach {
        ServerOutOfReach() { point_at(1); }
        ~ServerOutOfReach() { point_at(server->port()); }
        static void point_at(std::uint16_t port) {
            mail::Servers servers;
            servers.imap_host = "127.0.0.1";
            servers.imap_port = port;
            servers.smtp_host = "127.0.0.1";
            mail::set_custom_servers(kLogin, servers);
        }
    };

    std::vector<DesktopCall> desktop_calls() {
        std::lock_guard lock(desktop_mu);
        return desktop;
    }

    std::optional<std::string> record(DesktopCall call) {
        std::lock_guard lock(desktop_mu);
        desktop.push_back(std::move(call));
        return std::nullopt;
    }

    static inline std::unique_ptr<DovecotServer> server;
    commands::CommandTable table = commands::application_commands();
    std::shared_ptr<letters::MoveServices> moves = std::make_shared<letters::MoveServices>();
    std::shared_ptr<letters::LetterFileServices> files =
        std::make_shared<letters::LetterFileServices>();
    std::atomic<int> sign_ins{0};
    std::mutex desktop_mu;
    std::vector<DesktopCall> desktop;
    HeldWaits windows;
};

}  // namespace vrk::test
