// The peers of the meeting tests: Dovecot (the mailbox), aiosmtpd over
// STARTTLS (the attendees' way in, started by each test that sends) and
// Radicale (the mailbox's calendar, a fresh collection per test). The clock of
// sending is pinned and its minute a real one, so that a busy machine does not
// fail a letter; nothing sleeps.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/accounts/sign_in_services.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/letters/letters_fixture.hpp"
#include "tests/support/radicale.hpp"
#include "tests/support/smtp_server.hpp"

namespace vrk::test {

// 18.05.2033, 03:33:20 UTC: the moment the meeting tests plan from.
inline constexpr std::int64_t kTen = 2'000'000'000;

class MeetingPeers : public LettersOnDovecot {
  protected:
    static void SetUpTestSuite() {
        LettersOnDovecot::SetUpTestSuite();
        calendars = new RadicaleServer(std::vector<RadicaleServer::User>{{kLogin, "secret"}});
    }
    static void TearDownTestSuite() {
        delete calendars;
        calendars = nullptr;
        LettersOnDovecot::TearDownTestSuite();
    }

    MeetingPeers() {
        ca = std::make_unique<TestCa>(temp.path(), "Meeting CA", "meeting-ca");
        cert = ca->issue_server("smtp", {"127.0.0.1"});
        EXPECT_TRUE(net::add_test_trust_anchor(ca->ca_pem()));
        std::filesystem::create_directory(inbox);
        sending->utc_now = [] { return kTen; };
        managed.manage(sending);
        sign_in->vault = &vault;
        managed.manage(sign_in);
    }
    ~MeetingPeers() override { ServerOutOfReach::point_at(server->port()); }

    static calendar::caldav::DavClient client() {
        auto made = calendar::caldav::dav_http_client(calendars->url(), kLogin, "secret");
        EXPECT_TRUE(made.ok());
        return *made;
    }

    // Links the mailbox to a new calendar collection with its password in the
    // vault, under the server's address or another name of it (a provider is
    // told by its address).
    void link_calendar(const std::string& address = calendars->url()) {
        static int made = 0;
        const std::string work = std::string("/") + kLogin + "/c" + std::to_string(++made) + "/";
        ASSERT_EQ(dav_status(client(), "MKCALENDAR", work), 201) << calendars->log();
        ASSERT_TRUE(calendar::caldav::save_caldav_account(state->store(), kAccount, address, kLogin,
                                                          {{work, "Работа", ""}}));
        ASSERT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAccount, "secret"));
    }

    std::int64_t count(const std::string& sql) {
        auto conn = state->store().lock();
        auto n = conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        return n.ok() ? *n : -1;
    }

    static RadicaleServer* calendars;
    std::unique_ptr<TestCa> ca;
    ServerCertificate cert;
    std::filesystem::path inbox = temp.path() / "smtp";
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in = std::make_shared<accounts::SignInServices>();
    std::shared_ptr<letters::SendingServices> sending = std::make_shared<letters::SendingServices>();
};
inline RadicaleServer* MeetingPeers::calendars = nullptr;

}  // namespace vrk::test
