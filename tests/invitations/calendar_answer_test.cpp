// The answer to an invitation written into the mailbox's own calendar on a
// real Radicale: an accepted meeting the server does not hold is placed in the
// default calendar carrying the answer, a later answer rewrites the server's
// own copy, a declined one the server does not hold is not placed, and an
// upload the server refuses becomes the link's status while the stored
// answer stays.
#include <gtest/gtest.h>

#include "app/accounts/sign_in_services.hpp"
#include "app/invitations/calendar_answer.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "core/calendar/ics/content_lines.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/support/radicale.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

constexpr const char* kAnna = "custom:anna@example.org";
constexpr const char* kWork = "/anna@example.org/work/";

// One Radicale server serves the whole suite, while each test gets its own fixture with a vault
// and a linked account. The tests use different UIDs, m-1 to m-4, so what one leaves on the server
// is not taken for another's result.
class CalendarAnswers : public AccountSyncTest {
  protected:
    // Makes both calendar collections once, before any test links an account to them; 201 is the
    // answer for a newly created one.
    static void SetUpTestSuite() {
        server = new RadicaleServer(std::vector<RadicaleServer::User>{{"anna@example.org", "secret"}});
        auto client = caldav::dav_http_client(server->url(), "anna@example.org", "secret");
        ASSERT_TRUE(client.ok());
        for (const char* path : {kWork, "/anna@example.org/home/"})
            ASSERT_EQ(dav_status(*client, "MKCALENDAR", path), 201) << server->log();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    CalendarAnswers() {
        // The services share the fixture's own vault, so a password a test replaces or removes
        // there is what the code under test then finds.
        sign_in->vault = &vault;
        managed.manage(sign_in);
        add_account(kAnna, "anna@example.org");
        // The calendar listed first becomes the default.
        EXPECT_TRUE(caldav::save_caldav_account(state->store(), kAnna, server->url(), "anna@example.org",
                                                {{kWork, "Работа", ""}, {"/anna@example.org/home/", "Дом", ""}}));
        EXPECT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAnna, "secret"));
    }

    // Puts the event row in directly with its answer already set, because these tests drive only
    // the calendar side of answering. The uid and times go both into the columns and into the
    // JSON. The store's lock is given up on return, before answer() needs the store.
    void store_invitation(const std::string& uid, const std::string& response) {
        calendar::Event e;
        e.uid = uid;
        e.summary = "Бюджет на квартал";
        e.start = kStart;
        e.end = kStart + 3600;
        e.organizer = "boss@example.org";
        e.attendees = {"anna@example.org", "ivan@example.org"};
        e.method = "REQUEST";
        auto conn = state->store().lock();
        auto put = conn->execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 0, ?6)",
            {kAnna, uid, e.to_json(), e.start, e.end, response});
        ASSERT_TRUE(put.ok()) << put.error().text();
    }

    // Blocks until the whole exchange with the server is over, so a test can check the result on
    // the next line.
    void answer(const std::string& uid, const std::string& response) {
        runtime.block_on(invitations::record_answer_in_calendar(app, *state, kAnna, uid, response));
    }

    // Empty when no server copy is recorded. A failed lookup also returns empty but fails the
    // test, so it can't pass for a missing copy.
    std::optional<caldav::EventServerRef> ref(const std::string& uid) {
        auto found = caldav::event_server_ref(state->store(), kAnna, uid);
        EXPECT_TRUE(found.ok());
        return found.ok() ? *found : std::nullopt;
    }

    // Signs in with the fixed password rather than the vault's, so the server can be looked at
    // whatever a test did to the stored one.
    Result<caldav::FetchedEvent> on_server(const std::string& href) {
        auto client = caldav::dav_http_client(server->url(), "anna@example.org", "secret");
        return run_dav(caldav::caldav_get_event(*client, href));
    }

    // Anna's attendee line of the server's text, unfolded.
    static std::string annas_line(const std::string& text) {
        // Long iCalendar lines are folded, which could split a parameter such as PARTSTAT in two;
        // the search therefore needs whole lines. With no matching line the result is empty and
        // the callers' searches in it fail.
        for (const auto& line : calendar::unfold_lines(text))
            if (line.starts_with("ATTENDEE") && line.find("anna@example.org") != std::string::npos) return line;
        return {};
    }

    std::string link_status(std::int64_t* last_sync = nullptr) {
        auto conn = state->store().lock();
        auto row = conn->query_row("SELECT status, last_sync FROM caldav WHERE account_id = ?1", {kAnna},
                                   [](const store::Row& r) { return std::make_pair(r.text(0), r.integer(1)); });
        // "?" keeps a missing link row apart from the empty status, which the tests expect when
        // nothing went wrong.
        if (!row) return "?";
        if (last_sync) *last_sync = row->second;
        return row->first;
    }

    static RadicaleServer* server;
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in = std::make_shared<accounts::SignInServices>();
};
RadicaleServer* CalendarAnswers::server = nullptr;

TEST_F(CalendarAnswers, AnAcceptanceIsPlacedInTheDefaultCalendarAndALaterAnswerRewritesTheServerCopy) {
    store_invitation("m-1@example.org", "accepted");
    answer("m-1@example.org", "accepted");

    const auto placed = ref("m-1@example.org");
    ASSERT_TRUE(placed) << link_status() << "\n" << server->log();
    EXPECT_EQ(placed->href, "/anna@example.org/work/m-1-example-org.ics");
    EXPECT_EQ(placed->calendar, kWork);
    auto copy = on_server(placed->href);
    ASSERT_TRUE(copy.ok()) << copy.error().text();
    // The recorded etag must be the one the server reports now, or the reference would describe
    // another revision.
    EXPECT_EQ(placed->etag, copy->etag);
    EXPECT_NE(annas_line(copy->text).find("PARTSTAT=ACCEPTED"), std::string::npos) << copy->text;
    // SCHEDULE-AGENT=CLIENT tells a scheduling server that the client delivers the answer itself,
    // so the server should not send one too.
    EXPECT_NE(annas_line(copy->text).find("SCHEDULE-AGENT=CLIENT"), std::string::npos) << copy->text;

    // This decline is written, unlike one for a meeting the server lacks, because the acceptance
    // above left a copy to rewrite.
    answer("m-1@example.org", "declined");
    auto rewritten = on_server(placed->href);
    ASSERT_TRUE(rewritten.ok()) << rewritten.error().text();
    EXPECT_NE(annas_line(rewritten->text).find("PARTSTAT=DECLINED"), std::string::npos) << rewritten->text;
    // The reference has to follow the rewrite; the next check, that the etag differs from the
    // first, shows that the resource really changed.
    EXPECT_EQ(ref("m-1@example.org")->etag, rewritten->etag);
    EXPECT_NE(rewritten->etag, copy->etag);
    EXPECT_EQ(link_status(), "");
}

TEST_F(CalendarAnswers, ADeclineOfAMeetingTheServerDoesNotHoldPlacesNothing) {
    store_invitation("m-2@example.org", "declined");
    answer("m-2@example.org", "declined");
    EXPECT_FALSE(ref("m-2@example.org"));
    // Asks for the path an acceptance of m-2 would have used, so the server itself confirms that
    // nothing was placed, not just the local reference.
    auto absent = on_server("/anna@example.org/work/m-2-example-org.ics");
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().text(), "календарь: CalDAV GET /anna@example.org/work/m-2-example-org.ics: 404 Not Found");
    EXPECT_EQ(link_status(), "");
}

TEST_F(CalendarAnswers, ARefusedUploadBecomesTheLinksStatusAndTheStoredAnswerStays) {
    // The server still expects "secret", so the upload is refused with 401.
    ASSERT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAnna, "старый пароль"));
    {
        auto conn = state->store().lock();
        // 77 is a marker: finding it again below shows that the failed upload did not count as a
        // sync. The enclosing block releases the store before answer() runs.
        ASSERT_TRUE(conn->execute("UPDATE caldav SET last_sync = 77").ok());
    }
    store_invitation("m-3@example.org", "accepted");
    answer("m-3@example.org", "accepted");

    std::int64_t last_sync = 0;
    EXPECT_EQ(link_status(&last_sync), "ответ не записан в календарь: календарь: CalDAV PUT: 401 Unauthorized");
    EXPECT_EQ(last_sync, 77);
    EXPECT_FALSE(ref("m-3@example.org"));
    // Taken only after the helpers above have finished, since each of them locks the store for
    // itself.
    auto conn = state->store().lock();
    EXPECT_EQ(*conn->query_row("SELECT response FROM events WHERE uid = 'm-3@example.org'", {},
                               [](const store::Row& r) { return r.text(0); }),
              "accepted");
}

// Tries two unusable links in turn, one without a password and one switched off. Both calls must
// report success, as having nowhere to write is not a failure.
TEST_F(CalendarAnswers, AMailboxWithoutAUsableLinkSendsNothing) {
    store_invitation("m-4@example.org", "accepted");
    ASSERT_TRUE(vault.remove(std::string("caldav:") + kAnna));
    EXPECT_TRUE(runtime.block_on(invitations::write_rsvp_to_caldav(app, *state, kAnna, "m-4@example.org", "accepted")));
    {
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("UPDATE caldav SET enabled = 0").ok());
    }
    // With the password back, the disabled link is the only thing left that can hold the upload
    // back.
    ASSERT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAnna, "secret"));
    EXPECT_TRUE(runtime.block_on(invitations::write_rsvp_to_caldav(app, *state, kAnna, "m-4@example.org", "accepted")));
    EXPECT_FALSE(ref("m-4@example.org"));
    // Checked on the server as well, so an upload that was made but not recorded would still be
    // noticed.
    EXPECT_FALSE(on_server("/anna@example.org/work/m-4-example-org.ics").ok());
}

}  // namespace
}  // namespace vrk::test
