// Answering an invitation through the command table, against Dovecot (the
// mailbox) and aiosmtpd (the organiser's way in): the answer is stored, the
// REPLY letter reaches the organiser alone, a refused letter puts the earlier
// answer back, and no letter is sent where none is due. Also the other
// meetings of a time as the invitation card asks for them.
#include <gtest/gtest.h>

#include "app/letters/letter_sending.hpp"
#include "core/calendar/event.hpp"
#include "tests/letters/letters_fixture.hpp"
#include "tests/support/smtp_server.hpp"

namespace vrk::test {
namespace {

namespace fs = std::filesystem;

// Serves both as the services' fixed clock and as the base of the event times, so results don't
// depend on when the tests run.
constexpr std::int64_t kTen = 1'780'000'000;

// Adds a certificate authority, an inbox directory and sending services to the Dovecot mailbox.
// Each test that needs mail delivery starts its own SMTP server, which lets one of them refuse the
// sign-in.
class InvitationAnswers : public LettersOnDovecot {
  protected:
    InvitationAnswers() {
        ca = std::make_unique<TestCa>(temp.path(), "Answers CA", "answers-ca");
        cert = ca->issue_server("smtp", {"127.0.0.1"});
        EXPECT_TRUE(net::add_test_trust_anchor(ca->ca_pem()));
        fs::create_directory(inbox);
        sending->utc_now = [] { return kTen; };
        managed.manage(sending);
    }
    ~InvitationAnswers() override { ServerOutOfReach::point_at(server->port()); }

    // Writes an event row without any letter having arrived. An empty response means not answered
    // yet; rrule makes the row a series, and recurrence_id makes it a replacement for one
    // occurrence.
    void store_event(const std::string& account, const std::string& uid, const std::string& summary,
                     std::int64_t start, const std::string& organizer, const std::string& response = "",
                     const std::string& conference = "", const std::string& rrule = "",
                     std::int64_t recurrence_id = 0) {
        calendar::Event e;
        e.rrule = rrule;
        e.recurrence_id = recurrence_id;
        // The row's key may carry a "#" suffix that the event's own UID lacks: "weekly#moved" is
        // stored under that key but holds the UID "weekly". Without a "#" the whole string is
        // used.
        e.uid = uid.substr(0, uid.find('#'));
        e.summary = summary;
        e.start = start;
        e.end = start + 3600;
        e.organizer = organizer;
        e.sequence = 2;
        e.method = "REQUEST";
        e.conference = conference;
        auto conn = state->store().lock();
        auto put = conn->execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 2, ?6)",
            {account, uid, e.to_json(), e.start, e.end, response});
        ASSERT_TRUE(put.ok()) << put.error().text();
    }

    std::string stored_answer(const std::string& uid) {
        auto conn = state->store().lock();
        auto row = conn->query_row("SELECT response FROM events WHERE uid = ?1", {uid},
                                   [](const store::Row& r) { return r.text(0); });
        // "?" stands for a missing row, so it can't be confused with an event that has no answer.
        return row.ok() ? *row : "?";
    }

    std::string respond(const std::string& uid, const std::string& response) {
        return answer("respond_event", {{"accountId", kAccount}, {"uid", uid}, {"response", response}});
    }

    std::unique_ptr<TestCa> ca;
    ServerCertificate cert;
    fs::path inbox = temp.path() / "smtp";
    std::shared_ptr<letters::SendingServices> sending = std::make_shared<letters::SendingServices>();
};

TEST_F(InvitationAnswers, AnAcceptanceReachesTheOrganiserAsAReply) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    store_event(kAccount, "m-1@example.org", "Бюджет на квартал", kTen, "boss@example.org", "tentative");

    // "null" says only that the command went through; how the letter fared comes later in the
    // rsvp-sent event, so the test waits for that before reading the inbox.
    EXPECT_EQ(respond("m-1@example.org", "accepted"), "null");
    EXPECT_EQ(stored_answer("m-1@example.org"), "accepted");
    shell.wait_for("rsvp-sent", 1);
    EXPECT_EQ(shell.payloads("rsvp-sent")[0], R"({"ok":true,"uid":"m-1@example.org"})");

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 1u);
    // The organiser must be the only recipient.
    EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["boss@example.org"])"));
    const std::string data = unquoted(got[0]["data"].get<std::string>());
    EXPECT_NE(data.find("text/calendar; method=REPLY"), std::string::npos) << data;
    EXPECT_NE(data.find("PARTSTAT=ACCEPTED"), std::string::npos) << data;
    EXPECT_NE(data.find("mailto:letters@example.org"), std::string::npos) << data;
    EXPECT_NE(data.find("UID:m-1@example.org"), std::string::npos) << data;
}

TEST_F(InvitationAnswers, AFailedLetterPutsTheEarlierAnswerBackAndSaysWhy) {
    // This server expects a different password from the one the account uses, so sending fails at
    // sign-in with SMTP code 535, which the event's error has to contain.
    SmtpServer refusing(cert, inbox, "starttls", kLogin, "другой пароль");
    send_through_port(*sending, refusing.port());
    // Starting from "tentative" rather than no answer tells a restored answer from one that was
    // merely cleared.
    store_event(kAccount, "m-2@example.org", "Планёрка", kTen, "boss@example.org", "tentative");

    EXPECT_EQ(respond("m-2@example.org", "declined"), "null");
    shell.wait_for("rsvp-sent", 1);
    const auto sent = json::Value::parse(shell.payloads("rsvp-sent")[0]);
    EXPECT_EQ(sent["uid"], "m-2@example.org");
    EXPECT_EQ(sent["ok"], false);
    EXPECT_NE(sent["error"].get<std::string>().find("535"), std::string::npos) << sent.dump();
    // Read after the event has arrived, because the command first succeeds and the failure becomes
    // known later.
    EXPECT_EQ(stored_answer("m-2@example.org"), "tentative");
    EXPECT_TRUE(received_letters(inbox).empty());
}

TEST_F(InvitationAnswers, NoLetterWhereNoneIsDue) {
    // Declares a second address as the user's own, which the "declared" meeting below has as its
    // organiser.
    ASSERT_TRUE(state->store().set_setting("owner_emails", "me@home.example").ok());
    store_event(kAccount, "no-organiser", "Обед", kTen, "");
    store_event(kAccount, "own", "Своя встреча", kTen, "LETTERS@example.org");
    store_event(kAccount, "declared", "Дома", kTen, "me@home.example");
    const struct {
        const char* uid;
        const char* event;
    } cases[] = {
        {"no-organiser", R"({"demo":true,"ok":true,"uid":"no-organiser"})"},
        {"own", R"({"ok":true,"self":true,"uid":"own"})"},
        {"declared", R"({"ok":true,"self":true,"uid":"declared"})"},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(respond(c.uid, "accepted"), "null") << c.uid;
        EXPECT_EQ(stored_answer(c.uid), "accepted") << c.uid;
        // Payloads pile up over the loop, so the awaited count grows from 1 to 3 and the last
        // payload belongs to the current case.
        shell.wait_for("rsvp-sent", ++seen);
        EXPECT_EQ(shell.payloads("rsvp-sent").back(), c.event);
    }
    // An unknown event stores nothing and announces nothing.
    EXPECT_EQ(respond("unknown", "accepted"), "error: не найдено: событие");
    // Still three events: the unknown UID added none.
    EXPECT_EQ(shell.payloads("rsvp-sent").size(), seen);
    EXPECT_TRUE(received_letters(inbox).empty());
}

TEST_F(InvitationAnswers, TheMeetingsOfATimeFoldCopiesAndKeepTheAccountFilter) {
    add_account("custom:second@example.org", "second@example.org");
    store_event(kAccount, "a", "План-ерка", kTen, "boss@example.org");
    // Differs from "a" by a hyphen in the title, 30 seconds in the start and the account, yet has
    // to be folded with it as the same meeting.
    store_event("custom:second@example.org", "a-copy", "Планерка", kTen + 30, "boss@example.org", "accepted");
    store_event(kAccount, "before", "Раньше", kTen - 3600, "");  // ends as the range begins
    // Starts half an hour into the asked range and has its own title, so it stays a separate
    // entry.
    store_event(kAccount, "later", "Позже", kTen + 1800, "");

    const auto all = json::Value::parse(answer("events_between", {{"from", kTen}, {"to", kTen + 3600}}));
    // Four rows become two entries: the copies fold into one, and "before" ends exactly where the
    // range starts, which does not count as overlapping.
    ASSERT_EQ(all.size(), 2u) << all.dump();
    EXPECT_EQ(all[0]["event"]["uid"], "a-copy") << "the copy with the user's answer stands for both";
    EXPECT_EQ(all[0]["also"], json::Value::parse(R"(["custom:letters@example.org"])"));
    EXPECT_EQ(all[1]["event"]["uid"], "later");

    const auto mine = json::Value::parse(answer(
        "events_between", {{"from", kTen}, {"to", kTen + 3600}, {"accounts", json::Value::array({kAccount})}}));
    ASSERT_EQ(mine.size(), 2u) << mine.dump();
    // With the second account filtered out its copy can't stand for the pair, so "a" appears
    // itself and lists no other account.
    EXPECT_EQ(mine[0]["event"]["uid"], "a");
    EXPECT_EQ(mine[0]["also"], json::Value::array());
}

TEST_F(InvitationAnswers, ARecurringMeetingIsListedByItsOccurrencesAndAMovedOneByItsOwnRow) {
    constexpr std::int64_t kWeek = 7 * 86'400;
    // A weekly series begun a year ago; this week's occurrence was moved an hour later.
    store_event(kAccount, "weekly", "Планёрка", kTen - 52 * kWeek, "boss@example.org", "accepted", "", "FREQ=WEEKLY");
    // The recurrence id names the occurrence being replaced, the one at kTen, while the row's own
    // start is an hour later.
    store_event(kAccount, "weekly#moved", "Планёрка", kTen + 3600, "boss@example.org", "", "", "", kTen);
    // If it were not cancelled, this daily series would add eight entries to the range below, from
    // kTen - kWeek to kTen.
    store_event(kAccount, "cancelled", "Отменённая серия", kTen - kWeek, "", "", "", "FREQ=DAILY");
    {
        // store_event leaves the status empty, so the JSON is patched in place. Only the data
        // changes; the status column still says confirmed, so the cancellation has to be read from
        // the JSON.
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("UPDATE events SET data = replace(data, '\"status\":\"\"', '\"status\":\"cancelled\"') "
                                  "WHERE uid = 'cancelled'", {}).ok());
    }

    const auto found = json::Value::parse(
        answer("events_between", {{"from", kTen - kWeek}, {"to", kTen + 2 * 3600}, {"accounts", nullptr}}));
    // The weekly series falls on kTen - kWeek and on kTen within the range. The second is replaced
    // by the moved row, which leaves one occurrence and one move.
    ASSERT_EQ(found.size(), 2u) << found.dump();
    // An occurrence carries its own start, not that of the series 52 weeks back, but keeps the
    // series' UID, rule and answer.
    EXPECT_EQ(found[0]["event"]["start"], kTen - kWeek);
    EXPECT_EQ(found[0]["event"]["uid"], "weekly");
    EXPECT_EQ(found[0]["event"]["rrule"], "FREQ=WEEKLY");
    EXPECT_EQ(found[0]["response"], "accepted");
    EXPECT_EQ(found[1]["event"]["start"], kTen + 3600);
    // The original time stays with the moved meeting, which ties it to the occurrence it replaces.
    EXPECT_EQ(found[1]["event"]["recurrenceId"], kTen);
}

}  // namespace
}  // namespace vrk::test
