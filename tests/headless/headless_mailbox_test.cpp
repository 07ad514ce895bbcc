// A mailbox added end to end through the built executable: a scripted JSON
// session adds a Dovecot mailbox by its password (kept in a private
// keyring), waits until the first synchronisation reports it is done, and
// finds the mailbox in the account list with its letters and last sync time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/imap/session.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/support/app_process.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {

// A sync of three letters takes well under a second; a hung child fails the test instead of holding it.
constexpr auto kLimit = std::chrono::seconds(120);

constexpr const char* kLogin = "e2e@example.org";
constexpr const char* kPassword = "e2e secret";

void append_letters(std::uint16_t port, int count) {
    boost::asio::io_context io;
    test::run_async(io, [port, count]() -> boost::asio::awaitable<bool> {
        mail::ImapAuth auth(mail::ImapAuth::Password{kPassword});
        auto session = co_await mail::imap_open_session("127.0.0.1", port, kLogin, std::move(auth));
        if (!session) throw std::runtime_error(session.error().text());
        for (int n = 1; n <= count; ++n) {
            mail::imap::Command append("APPEND");
            append.string("INBOX").literal("From: a@b.example\r\nTo: e2e@example.org\r\nSubject: " + std::to_string(n) +
                                           "\r\nMessage-ID: <e2e-" + std::to_string(n) +
                                           "@example.org>\r\n\r\nТекст.\r\n");
            if (!co_await session->client().run(append)) throw std::runtime_error("APPEND refused");
        }
        co_return true;
    }());
}

// The next line that `wanted` accepts, skipping the others; fails the test
// when the output ends or stays silent for two minutes.
std::optional<json::Value> next_matching(test::AppProcess& child, const std::function<bool(const json::Value&)>& wanted,
                                         std::vector<std::string>& seen) {
    while (auto line = child.read_line(kLimit)) {
        seen.push_back(*line);
        auto value = json::parse_strict(*line);
        if (value && wanted(*value)) return std::move(*value);
    }
    return std::nullopt;
}

TEST(HeadlessMailbox, AddedSynchronisedAndListed) {
    std::string why_not;
    if (!test::PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
    test::DovecotServer server(std::vector<test::DovecotServer::User>{{kLogin, kPassword}});
    ASSERT_TRUE(net::add_test_trust_anchor(server.ca_pem()));
    append_letters(server.port(), 3);

    test::TempDir temp;
    const auto ca_file = temp.path() / "dovecot-ca.pem";
    std::ofstream(ca_file) << server.ca_pem();
    const auto state = temp.path() / "state";
    std::filesystem::create_directories(state);
    test::AppProcess child(VRK_EXECUTABLE,
                           {{"--headless", "--test-trust", ca_file.string(), "--data-dir", (temp.path() / "data").string()},
                            {{"XDG_STATE_HOME", state.string()}, {"VRK_LOG", std::nullopt}},
                            state / "stderr.txt"});

    json::Value add = {{"id", 1},
                       {"cmd", "add_account_password"},
                       {"args",
                        {{"provider", "custom"},
                         {"email", kLogin},
                         {"password", kPassword},
                         {"label", "Проверка"},
                         {"servers",
                          {{"imapHost", "127.0.0.1"}, {"imapPort", server.port()}, {"smtpHost", "127.0.0.1"}, {"smtpPort", 0}}}}}};
    child.write_input(json::to_json_text(add) + "\n");
    std::vector<std::string> seen;
    auto added = next_matching(child, [](const json::Value& v) { return v.contains("id") && v["id"] == 1; }, seen);
    ASSERT_TRUE(added) << child.errors();
    EXPECT_EQ((*added)["value"], "custom:e2e@example.org") << json::to_json_text(*added);

    auto done = next_matching(
        child,
        [](const json::Value& v) {
            return v.contains("event") && v["event"] == "sync-progress" && v["payload"]["phase"] == "done";
        },
        seen);
    ASSERT_TRUE(done) << child.errors();
    EXPECT_EQ((*done)["payload"]["accountId"], "custom:e2e@example.org");

    // The run records its outcome just after its last progress report.
    next_matching(child, [](const json::Value& v) { return v.contains("event") && v["event"] == "accounts-updated"; },
                  seen);
    child.write_input(R"({"id":2,"cmd":"accounts","args":{}})" "\n");
    auto listed = next_matching(child, [](const json::Value& v) { return v.contains("id") && v["id"] == 2; }, seen);
    ASSERT_TRUE(listed) << child.errors();
    const json::Value& accounts = (*listed)["value"];
    ASSERT_TRUE(accounts.is_array()) << json::to_json_text(*listed);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["id"], "custom:e2e@example.org");
    EXPECT_EQ(accounts[0]["label"], "Проверка");
    EXPECT_EQ(accounts[0]["stored"], 3);
    EXPECT_TRUE(accounts[0]["lastSyncAt"].is_number_integer()) << json::to_json_text(accounts[0]);
    EXPECT_TRUE(accounts[0]["lastError"].is_null()) << json::to_json_text(accounts[0]);
    child.close_input();
    EXPECT_EQ(child.wait(kLimit), 0) << child.errors();
}

}  // namespace
}  // namespace vrk
