// The sending fixture: aiosmtpd takes the letters over STARTTLS with a
// sign-in, Dovecot receives the Sent copy, the clock of sending is pinned and
// the pauses of the Sent copy are short; nothing sleeps.
#pragma once

#include <gmime/gmime.h>

#include <filesystem>
#include <memory>

#include "app/letters/letter_sending.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "tests/letters/letters_fixture.hpp"
#include "tests/support/smtp_server.hpp"

namespace vrk::test {

// A letter passes through three steps here: letter_json builds it, queue stores it as due, and
// queued reads its row back to show what sending made of it. A test starts its own SmtpServer and
// names it with send_through; make_sent must come first where the copy in Sent matters.
class SendingOnPeers : public LettersOnDovecot {
  protected:
    // This hides the base's function of the same name, so the base has to be called by hand or
    // there would be no Dovecot. GMime needs its initialisation before any other use.
    static void SetUpTestSuite() {
        LettersOnDovecot::SetUpTestSuite();
        g_mime_init();
    }

    SendingOnPeers() {
        ca = std::make_unique<TestCa>(temp.path(), "Sending CA", "sending-ca");
        cert = ca->issue_server("smtp", {"127.0.0.1"});
        EXPECT_TRUE(net::add_test_trust_anchor(ca->ca_pem()));
        std::filesystem::create_directory(inbox);
        sending->pace = {mail::kRealSecond, std::chrono::milliseconds(1)};
        sending->limit_second = std::chrono::milliseconds(2);
        sending->utc_now = [] { return std::int64_t{1'780'000'000}; };
        managed.manage(sending);
    }
    // A test may have pointed the application at another port; the next one must find Dovecot
    // again.
    ~SendingOnPeers() override { ServerOutOfReach::point_at(server->port()); }

    // The mailbox's Sent folder, made unless an earlier test of this server made it.
    void make_sent() {
        // The reply is dropped because CREATE is refused for a folder that exists, which is fine
        // here.
        runtime.block_on([this]() -> boost::asio::awaitable<void> {
            auto s = co_await session();
            (void)co_await s.client().run(mail::imap::Command("CREATE").string("Sent"));
        }());
    }

    void send_through(const SmtpServer& smtp) { send_through_port(*sending, smtp.port()); }

    static json::Value letter_json(std::vector<mail::OutAttachment> attachments = {}) {
        json::Value letter = {{"to", "Пётр <petr@example.org>"},
                              {"cc", ""},
                              {"subject", "Отчёт"},
                              {"body", "Добрый день."},
                              {"references", json::Value::array()}};
        json::Value files = json::Value::array();
        for (const auto& a : attachments)
            files.push_back({{"name", a.name}, {"mime", a.mime}, {"data", a.data}});
        letter["attachments"] = files;
        return letter;
    }

    // The sending time is 60 seconds before the pinned clock of 1'780'000'000, so the letter is
    // already due. If the store refuses it, the test fails and the id is 0.
    std::int64_t queue(const json::Value& letter) {
        auto id =
            mail::schedule_letter(state->store(), kAccount, letter.dump(), 0, 1'780'000'000 - 60);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : 0;
    }

    // A missing row fails the test and gives an empty letter, so the caller's own checks still
    // run.
    mail::ScheduledLetter queued(std::int64_t id) {
        auto conn = state->store().lock();
        auto row = conn->query_row(
            "SELECT id, account_id, payload, send_at, status, error, sent_at FROM scheduled "
            "WHERE id = ?1",
            {id}, mail::ScheduledLetter::from_row);
        EXPECT_TRUE(row.ok());
        return row.ok() ? *row : mail::ScheduledLetter{};
    }

    std::unique_ptr<TestCa> ca;
    ServerCertificate cert;
    // Built from the base's temp, which exists by then; the directory itself is made in the
    // constructor.
    std::filesystem::path inbox = temp.path() / "smtp";
    std::shared_ptr<letters::SendingServices> sending =
        std::make_shared<letters::SendingServices>();
};

}  // namespace vrk::test
