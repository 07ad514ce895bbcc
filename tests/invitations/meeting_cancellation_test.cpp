// Cancelling a meeting through the command table, against Dovecot (the
// mailbox), aiosmtpd (the attendees' way in) and Radicale (the mailbox's
// calendar): the answer carries the conference link, the meeting and its copy
// in another mailbox go to the trash, the attendees get a CANCEL, the server
// copy is deleted, and "event-cancel" tells the outcome; refusals change
// nothing and announce nothing.
#include <gtest/gtest.h>

#include "app/calendar/event_upload.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "tests/invitations/meeting_peers.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

constexpr const char* kOther = "custom:second@example.org";

// Meetings are written straight into the events table instead of going through create_invite, so a
// test can pick an organiser that is a stranger, another address of the user, or empty.
class MeetingCancellation : public MeetingPeers {
  protected:
    MeetingCancellation() { add_account(kOther, "second@example.org"); }

    // Returns void because ASSERT_TRUE needs that. A failed insert leaves only this helper, and
    // the test body goes on.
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
        // The row repeats start, end, status and sequence beside the JSON in data. The literal 2
        // has to match e.sequence, and the CANCEL's SEQUENCE:3 is counted from it.
        auto put = conn->execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 2, 'accepted')",
            {account, uid, e.to_json(), e.start, e.end});
        ASSERT_TRUE(put.ok()) << put.error().text();
    }

    // The answer is raw text: a quoted JSON string when the meeting has a conference link, "null"
    // when it has none, and "error: ..." for a refusal.
    std::string cancel(const std::string& account, const std::string& uid) {
        return answer("cancel_event", {{"accountId", account}, {"uid", uid}});
    }

    // n counts from one and covers the announcements since the test began, so the second
    // cancellation in a test is read with 2. Waiting first matters because the command's answer
    // does not carry the outcome.
    json::Value cancel_event_payload(std::size_t n) {
        shell.wait_for("event-cancel", n);
        return json::Value::parse(shell.payloads("event-cancel").at(n - 1));
    }
};

TEST_F(MeetingCancellation, TheAttendeesGetACancelAndTheServerCopyGoes) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    link_calendar();
    const std::string uid = "vorna-1@example.org";
    // The organiser's address in other letter case is still the mailbox's.
    store_event(kAccount, uid, "Letters@Example.org",
                {"ivan@example.org", "LETTERS@example.org", "petr@example.org"},
                "https://meet.example.org/budget");
    // The same uid in the second mailbox: one cancel_event on kAccount has to remove this row too,
    // which is why the trash holds two entries below.
    store_event(kOther, uid, "letters@example.org", {"second@example.org"});
    // store_event touches only the local table, so the copy has to be pushed to Radicale here.
    // Without it there would be no server reference and nothing whose deletion could be checked.
    ASSERT_TRUE(runtime.block_on(calendar::push_event_to_caldav(app, *state, kAccount)))
        << calendars->log();
    // Read before cancelling, because the href is needed afterwards to ask the server for a
    // meeting whose local rows are gone.
    const auto placed = caldav::event_server_ref(state->store(), kAccount, uid);
    ASSERT_TRUE(placed.ok() && placed->has_value());

    EXPECT_EQ(cancel(kAccount, uid), R"("https://meet.example.org/budget")");
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0) << "both mailboxes' copies are gone";
    EXPECT_EQ(count("SELECT count(*) FROM trash WHERE kind = 'event'"), 2);

    // This waits for the outcome, so it has to stay ahead of the server and letter checks below,
    // which look at the results without waiting themselves.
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
    // The stored sequence is 2 and the cancellation raises it by one, hence SEQUENCE:3.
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
    // "theirs" exists, but only in kAccount, so asking for it under an unknown account gives the
    // same "not found" as an unknown uid. The answers are compared whole, not by their beginning.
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
    // The server expects a different password from the mailbox's, so the letter fails at login,
    // after a connection has been made.
    SmtpServer refusing(cert, inbox, "starttls", kLogin, "другой пароль");
    send_through_port(*sending, refusing.port());
    store_event(kAccount, "vorna-2", "", {"ivan@example.org"});  // no organiser: anybody may cancel
    store_event(kAccount, "vorna-3", "letters@example.org",
                {"letters@example.org"});  // nobody to tell

    EXPECT_EQ(cancel(kAccount, "vorna-2"), "null");
    // Reading the first outcome before the next cancellation ties payload 1 to vorna-2 and payload
    // 2 to vorna-3.
    const auto failed = cancel_event_payload(1);
    EXPECT_EQ(failed["ok"], false);
    const std::string error = failed["error"].get<std::string>();
    // Only the beginning and the end are fixed; the brackets between them hold the reason for the
    // failure, which is not compared.
    EXPECT_TRUE(error.starts_with("письмо об отмене участникам не ушло (")) << error;
    EXPECT_TRUE(error.ends_with(") — сообщите им сами или повторите позже")) << error;

    EXPECT_EQ(cancel(kAccount, "vorna-3"), "null");
    // The only attendee is the mailbox itself, so there is no letter to fail and the outcome is
    // good even with a server that refuses the login.
    EXPECT_EQ(cancel_event_payload(2)["ok"], true);
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0);
    EXPECT_TRUE(received_letters(inbox).empty());
}

}  // namespace
}  // namespace vrk::test
