// Cancelling a meeting through the command table, against Dovecot (the
// mailbox), aiosmtpd (the attendees' way in) and Radicale (the mailbox's
// calendar): the answer carries the conference link, the meeting and its copy
// in another mailbox go to the trash, the attendees get a CANCEL, the server
// copy is deleted, and "event-cancel" tells the outcome; refusals change
// nothing and announce nothing.
#include <gtest/gtest.h>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/event_upload.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/letters/letters_fixture.hpp"
#include "tests/support/radicale.hpp"
#include "tests/support/smtp_server.hpp"

namespace vrk::test {
namespace {

namespace fs = std::filesystem;
namespace caldav = calendar::caldav;

constexpr std::int64_t kTen = 2'000'000'000;
constexpr const char* kOther = "custom:second@example.org";

class MeetingCancellation : public LettersOnDovecot {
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

    MeetingCancellation() {
        ca = std::make_unique<TestCa>(temp.path(), "Cancel CA", "cancel-ca");
        cert = ca->issue_server("smtp", {"127.0.0.1"});
        EXPECT_TRUE(net::add_test_trust_anchor(ca->ca_pem()));
        fs::create_directory(inbox);
        sending->utc_now = [] { return kTen; };
        managed.manage(sending);
        sign_in->vault = &vault;
        managed.manage(sign_in);
        add_account(kOther, "second@example.org");
    }
    ~MeetingCancellation() override { ServerOutOfReach::point_at(server->port()); }

    static caldav::DavClient client() {
        auto made = caldav::dav_http_client(calendars->url(), kLogin, "secret");
        EXPECT_TRUE(made.ok());
        return *made;
    }

    // The mailbox's calendar on Radicale, a fresh collection per test.
    void link_calendar() {
        static int made = 0;
        const std::string work = std::string("/") + kLogin + "/m" + std::to_string(++made) + "/";
        ASSERT_EQ(dav_status(client(), "MKCALENDAR", work), 201) << calendars->log();
        ASSERT_TRUE(caldav::save_caldav_account(state->store(), kAccount, calendars->url(), kLogin,
                                                {{work, "Работа", ""}}));
        ASSERT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAccount, "secret"));
    }

    void store_event(const std::string& account, const std::string& uid,
                     const std::string& organizer, std::vector<std::string> attendees,
                     const std::string& conference = "") {
        calendar::Event e;
        e.uid = uid;
        e.summary = "Бюджет на квартал";
        e.start = kTen + 3600;
        e.end = kTen + 7200;
        e.organizer = organizer;
        e.attendees = std::move(attendees);
        e.sequence = 2;
        e.method = "REQUEST";
        e.conference = conference;
        auto conn = state->store().lock();
        auto put = conn->execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 2, 'accepted')",
            {account, uid, e.to_json(), e.start, e.end});
        ASSERT_TRUE(put.ok()) << put.error().text();
    }

    std::int64_t count(const std::string& sql) {
        auto conn = state->store().lock();
        auto n = conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        return n.ok() ? *n : -1;
    }

    std::string cancel(const std::string& account, const std::string& uid) {
        return answer("cancel_event", {{"accountId", account}, {"uid", uid}});
    }

    json::Value cancel_event_payload(std::size_t n) {
        shell.wait_for("event-cancel", n);
        return json::Value::parse(shell.payloads("event-cancel").at(n - 1));
    }

    static RadicaleServer* calendars;
    std::unique_ptr<TestCa> ca;
    ServerCertificate cert;
    fs::path inbox = temp.path() / "smtp";
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in =
        std::make_shared<accounts::SignInServices>();
    std::shared_ptr<letters::SendingServices> sending =
        std::make_shared<letters::SendingServices>();
};
RadicaleServer* MeetingCancellation::calendars = nullptr;

TEST_F(MeetingCancellation, TheAttendeesGetACancelAndTheServerCopyGoes) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    link_calendar();
    const std::string uid = "vorna-1@example.org";
    // The organiser's address in other letter case is still the mailbox's.
    store_event(kAccount, uid, "Letters@Example.org",
                {"ivan@example.org", "LETTERS@example.org", "petr@example.org"},
                "https://meet.example.org/budget");
    store_event(kOther, uid, "letters@example.org", {"second@example.org"});
    ASSERT_TRUE(runtime.block_on(calendar::push_event_to_caldav(app, *state, kAccount)))
        << calendars->log();
    const auto placed = caldav::event_server_ref(state->store(), kAccount, uid);
    ASSERT_TRUE(placed.ok() && placed->has_value());

    EXPECT_EQ(cancel(kAccount, uid), R"("https://meet.example.org/budget")");
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0) << "both mailboxes' copies are gone";
    EXPECT_EQ(count("SELECT count(*) FROM trash WHERE kind = 'event'"), 2);

    EXPECT_EQ(
        cancel_event_payload(1),
        json::Value::parse(
            R"({"uid":"vorna-1@example.org","summary":"Бюджет на квартал","ok":true,"error":""})"));
    EXPECT_EQ(shell.payloads("event-cancel").size(), 1u);
    EXPECT_EQ(dav_status(client(), "GET", (*placed)->href), 404) << calendars->log();

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["ivan@example.org","petr@example.org"])"));
    const std::string data = unquoted(got[0]["data"].get<std::string>());
    for (const char* part :
         {"method=CANCEL", "METHOD:CANCEL", "STATUS:CANCELLED", "SEQUENCE:3",
          "ATTENDEE;ROLE=REQ-PARTICIPANT:mailto:ivan@example.org", "UID:vorna-1@example.org"})
        EXPECT_NE(data.find(part), std::string::npos) << part << "\n" << data;
    EXPECT_EQ(data.find("RSVP=TRUE"), std::string::npos) << data;
}

TEST_F(MeetingCancellation, RefusalsChangeNothingAndAnnounceNothing) {
    ASSERT_TRUE(state->store().set_setting("owner_emails", "me@home.example").ok());
    store_event(kAccount, "theirs", "boss@example.org", {"letters@example.org"});
    store_event(kAccount, "from-home", "me@home.example", {"ivan@example.org"});
    const struct {
        const char* account;
        const char* uid;
        const char* answer;
    } cases[] = {
        {kAccount, "nothing", "error: не найдено: встреча"},
        {"custom:nobody@example.org", "theirs", "error: не найдено: встреча"},
        {kAccount, "theirs",
         "error: чаты: отменить может только организатор — вы можете ответить «Не пойду»"},
        {kAccount, "from-home",
         "error: чаты: встреча создана с адреса me@home.example, а этого ящика нет в «Ворна "
         "Корданте» — отмените "
         "её в календаре этого адреса или подключите ящик"},
    };
    for (const auto& c : cases) EXPECT_EQ(cancel(c.account, c.uid), c.answer) << c.uid;
    EXPECT_EQ(count("SELECT count(*) FROM events"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM trash"), 0);
    EXPECT_TRUE(shell.payloads("event-cancel").empty());
}

TEST_F(MeetingCancellation, AFailedLetterIsReportedAndTheMeetingStaysCancelled) {
    SmtpServer refusing(cert, inbox, "starttls", kLogin, "другой пароль");
    send_through_port(*sending, refusing.port());
    store_event(kAccount, "vorna-2", "", {"ivan@example.org"});  // no organiser: anybody may cancel
    store_event(kAccount, "vorna-3", "letters@example.org",
                {"letters@example.org"});  // nobody to tell

    EXPECT_EQ(cancel(kAccount, "vorna-2"), "null");
    const auto failed = cancel_event_payload(1);
    EXPECT_EQ(failed["ok"], false);
    const std::string error = failed["error"].get<std::string>();
    EXPECT_TRUE(error.starts_with("письмо об отмене участникам не ушло (")) << error;
    EXPECT_TRUE(error.ends_with(") — сообщите им сами или повторите позже")) << error;

    EXPECT_EQ(cancel(kAccount, "vorna-3"), "null");
    EXPECT_EQ(cancel_event_payload(2)["ok"], true);
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0);
    EXPECT_TRUE(received_letters(inbox).empty());
}

}  // namespace
}  // namespace vrk::test
