// The mailbox's own new events sent to its calendar on a real Radicale: which
// events go (own, visible, not cancelled, not declined, within the window,
// under a safe resource name), that nothing goes twice, that a refused or
// unreachable upload is logged, leaves the event local and is tried again,
// and the commands that upload after their store write: accepting a proposal
// and restoring a meeting from the trash.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/event_upload.hpp"
#include "app/commands/command_list.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "core/calendar/ics/content_lines.hpp"
#include "core/trash/trash_put.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/radicale.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

constexpr const char* kAnna = "custom:anna@example.org";
constexpr std::int64_t kNow = 2'000'000'000;  // the uploads' clock, 18 May 2033: ahead of the real one

// A loopback port nobody listens on: the server that cannot be reached.
std::uint16_t closed_port() {
    // Port 0 lets the system choose a free port. The acceptor closes when the function returns,
    // which leaves a number that had a listener only for a moment.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// One server process serves the whole suite, while the store, the password vault and the two
// calendars are made anew for each test. A test usually writes rows straight into the store, runs
// push() or a command, and then compares two witnesses: the reference saved in the store, through
// ref(), and the resource itself, through on_server().
class EventUploads : public AccountSyncTest {
  protected:
    static void SetUpTestSuite() {
        server = new RadicaleServer(std::vector<RadicaleServer::User>{{"anna@example.org", "secret"}});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Each test has calendars of its own, so uids may repeat between tests
    // that share the server.
    EventUploads() {
        // The counter outlives the fixture objects, so the first test gets t1-work and t1-home and
        // the next t2-work and t2-home. Resources left on the server by one test are then out of
        // the way of the others.
        static int made = 0;
        const std::string prefix = "/anna@example.org/t" + std::to_string(++made);
        work = prefix + "-work/";
        home = prefix + "-home/";
        // The checks here are EXPECT because gtest's ASSERT returns from the function, which a
        // constructor does not allow.
        for (const auto& path : {work, home}) EXPECT_EQ(dav_status(client(), "MKCALENDAR", path), 201) << server->log();
        sign_in->vault = &vault;
        managed.manage(sign_in);
        // A fixed clock lets the cases sit exactly on the edges of the upload window, one second
        // to either side.
        sending->utc_now = [] { return kNow; };
        managed.manage(sending);
        add_account(kAnna, "anna@example.org");
        link_to(server->url());
        // The password is looked up under "caldav:" and the account id, not under the login name,
        // so an account added by a test needs an entry of its own.
        EXPECT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAnna, "secret"));
    }

    // The calendar listed first becomes the default.
    void link_to(const std::string& url) {
        // Work stands first and is therefore where uploads are expected. Calling this again for
        // the same account replaces the server address, which is how a test cuts the connection
        // and later restores it.
        EXPECT_TRUE(caldav::save_caldav_account(state->store(), kAnna, url, "anna@example.org",
                                                {{work, "Работа", ""}, {home, "Дом", ""}}));
    }

    static caldav::DavClient client() {
        auto made = caldav::dav_http_client(server->url(), "anna@example.org", "secret");
        EXPECT_TRUE(made.ok());
        return *made;
    }

    // The connection's lock ends with this call, so the store is free for the code under test. A
    // failed ASSERT leaves this function only; the test that called it goes on.
    void exec(const std::string& sql) {
        auto conn = state->store().lock();
        auto done = conn->execute(sql);
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

    // The defaults make an event that is due for upload if its uid is the program's own: an hour
    // ahead, accepted, confirmed and visible. A case then changes just what it is about.
    // Designated initialisers must follow the order of the fields here.
    struct Local {
        std::string uid;
        std::int64_t start = kNow + 3600;
        std::int64_t end = kNow + 7200;
        std::string response = "accepted";
        std::string status = "confirmed";
        int hidden = 0;
        std::string organizer;
    };
    // The row is written directly because the response, status and hidden flag are columns beside
    // the event's JSON, and the cases need combinations of them. The only attendee is ivan, so a
    // line for the mailbox's own user in an uploaded text was added on the way.
    void store_event(const Local& l) {
        calendar::Event e;
        e.uid = l.uid;
        e.summary = "Планёрка " + l.uid;
        e.start = l.start;
        e.end = l.end;
        e.organizer = l.organizer;
        e.attendees = {"ivan@example.org"};
        e.method = "LOCAL";
        auto conn = state->store().lock();
        auto put = conn->execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response, hidden) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8)",
            {kAnna, l.uid, e.to_json(), e.start, e.end, l.status, l.response, l.hidden});
        ASSERT_TRUE(put.ok()) << put.error().text();
    }

    // Success here does not mean that all events arrived. A refused upload is logged and the run
    // still succeeds, so tests also look at ref() and warnings().
    Status push() { return runtime.block_on(calendar::push_event_to_caldav(app, *state, kAnna)); }

    // An empty optional means the event has no recorded place on a server, which is what keeps it
    // waiting for upload. A failed lookup also returns empty, but is reported as a test failure
    // first.
    std::optional<caldav::EventServerRef> ref(const std::string& uid) {
        auto found = caldav::event_server_ref(state->store(), kAnna, uid);
        EXPECT_TRUE(found.ok());
        return found.ok() ? *found : std::nullopt;
    }

    // Reads the resource from the server itself, so a reference saved without a real upload would
    // be noticed. It fails when nothing is stored at the address.
    Result<caldav::FetchedEvent> on_server(const std::string& href) {
        return run_dav(caldav::caldav_get_event(client(), href));
    }

    // Lines are unfolded first because a long ATTENDEE line may be broken in the middle of an
    // address. The default for holding is empty and found in any line, so the start alone decides.
    // Without a match the result is empty, and a later search in it fails the check.
    static std::string line_of(const std::string& text, std::string_view start, std::string_view holding = {}) {
        for (const auto& line : calendar::unfold_lines(text))
            if (line.starts_with(start) && line.find(holding) != std::string::npos) return line;
        return {};
    }

    void delete_on_server(const std::string& href) {
        const long status = dav_status(client(), "DELETE", href);
        ASSERT_TRUE(status >= 200 && status < 300) << status;
    }

    // The prefix "warning " has eight characters, and the rest is the message. The capture gathers
    // over the whole test, so a second call also returns what the first one saw.
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& line : log.lines())
            if (line.starts_with("warning ")) out.push_back(line.substr(8));
        return out;
    }

    commands::Answer call(std::string name, json::Value args) {
        return call_command(table, app, std::move(name), std::move(args));
    }

    // Static because the suite's set-up runs before any fixture object exists.
    static RadicaleServer* server;
    std::string work, home;
    // Held in memory, so a test leaves nothing in the credential store of the machine it runs on.
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in = std::make_shared<accounts::SignInServices>();
    std::shared_ptr<letters::SendingServices> sending = std::make_shared<letters::SendingServices>();
    commands::CommandTable table = commands::application_commands();
    LogCapture log{"calendar"};
};
RadicaleServer* EventUploads::server = nullptr;

// Ownership is judged by the uid: boss-1 stays back although it has no organiser, and
// vorna-no-answer goes up although somebody else organises it. The window is open at both ends. An
// end 86'400 seconds ago is too old and 86'399 is not; a start 31'622'400 seconds ahead, which is
// 366 days, is too far and one second less is not.
TEST_F(EventUploads, OnlyTheMailboxsOwnPendingEventsInTheWindowGoUp) {
    struct Case {
        Local event;
        bool uploaded;
    };
    const std::vector<Case> cases{
        {{.uid = "vorna-1@example.org"}, true},
        {{.uid = "proposal-7"}, true},
        {{.uid = "boss-1@example.org"}, false},  // an invitation: the organiser's server holds it
        {{.uid = "vorna-hidden", .hidden = 1}, false},
        {{.uid = "vorna-cancelled", .status = "cancelled"}, false},
        {{.uid = "vorna-declined", .response = "declined"}, false},
        {{.uid = "vorna-Declined", .response = "Declined"}, true},  // only the exact word keeps it back
        {{.uid = "vorna-no-answer", .response = "", .organizer = "boss@example.org"}, true},
        {{.uid = "vorna-ended-a-day-ago", .start = kNow - 90'000, .end = kNow - 86'400}, false},
        {{.uid = "vorna-ends-within-the-day", .start = kNow - 90'000, .end = kNow - 86'399}, true},
        {{.uid = "vorna-a-year-and-a-day-ahead", .start = kNow + 31'622'400, .end = kNow + 31'626'000}, false},
        {{.uid = "vorna-just-within-the-year", .start = kNow + 31'622'399, .end = kNow + 31'626'000}, true},
    };
    // All events are stored before the single push, so those held back are also shown not to stop
    // the ones after them.
    for (const auto& c : cases) store_event(c.event);

    ASSERT_TRUE(push()) << server->log();
    for (const auto& c : cases) {
        const auto placed = ref(c.event.uid);
        EXPECT_EQ(placed.has_value(), c.uploaded) << c.event.uid;
        if (!placed) continue;
        EXPECT_EQ(placed->calendar, work) << "the default calendar";
        auto copy = on_server(placed->href);
        ASSERT_TRUE(copy.ok()) << c.event.uid << ": " << copy.error().text();
        // Equal tags show that the saved reference describes the version the server holds now.
        EXPECT_EQ(placed->etag, copy->etag);
        EXPECT_NE(copy->text.find("UID:" + c.event.uid), std::string::npos) << copy->text;
        // With this parameter the server leaves the messages to attendees to the client; without
        // it a scheduling server could send ivan an invitation of its own.
        EXPECT_NE(line_of(copy->text, "ATTENDEE", "ivan@example.org").find("SCHEDULE-AGENT=CLIENT"),
                  std::string::npos)
            << copy->text;
    }
    // A meeting somebody else organises carries the user's own line, waiting for an answer.
    auto theirs = on_server(ref("vorna-no-answer")->href);
    ASSERT_TRUE(theirs.ok());
    // Anna is not among the stored attendees, so this line was added during the upload, and the
    // empty response became NEEDS-ACTION.
    EXPECT_NE(line_of(theirs->text, "ATTENDEE", "anna@example.org").find("PARTSTAT=NEEDS-ACTION"),
              std::string::npos)
        << theirs->text;
    // Holding an event back is a normal outcome and is not logged.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(EventUploads, AUidIsMadeASafeResourceNameInTheDefaultCalendarEvenWhenItIsSwitchedOff) {
    // This switches off both calendars but leaves the default mark alone, and the mark alone
    // decides where new events go.
    exec("UPDATE caldav_calendars SET enabled = 0");
    store_event({.uid = "vorna-1 2@example.org/../x"});
    ASSERT_TRUE(push());
    const auto placed = ref("vorna-1 2@example.org/../x");
    ASSERT_TRUE(placed) << server->log();
    // Characters other than letters, digits and '-' turn into '-', so the "/../" in the uid
    // becomes four dashes and cannot lead out of the calendar. The reference is still kept under
    // the uid as it was.
    EXPECT_EQ(placed->href, work + "vorna-1-2-example-org----x.ics");
    EXPECT_TRUE(on_server(placed->href).ok());
}

TEST_F(EventUploads, NothingGoesUpTwice) {
    store_event({.uid = "vorna-once"});
    ASSERT_TRUE(push());
    const auto placed = ref("vorna-once");
    ASSERT_TRUE(placed);
    // Gone from the server: a second upload would create it again.
    delete_on_server(placed->href);
    ASSERT_TRUE(push());
    EXPECT_FALSE(on_server(placed->href).ok());
    // The saved reference alone stops the second upload; it stays unchanged even though the
    // resource it points to is gone.
    EXPECT_EQ(ref("vorna-once"), placed);
}

TEST_F(EventUploads, ARefusedUploadIsLoggedAndTriedAgainWhileTheOthersGoOn) {
    store_event({.uid = "vorna-a"});
    store_event({.uid = "vorna-b"});
    // Another device put a resource under the second one's name already.
    auto first = run_dav(caldav::caldav_put_event(
        client(), caldav::caldav_event_href(work, "vorna-b"),
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//RU\r\nBEGIN:VEVENT\r\nUID:vorna-b\r\nDTSTAMP:20330518T000000Z\r\n"
        "DTSTART:20330518T040000Z\r\nDTEND:20330518T050000Z\r\nSUMMARY:Чужая копия\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        {}));
    // The foreign copy must be in place before the push, at the very address the push will work
    // out for vorna-b. Otherwise there would be nothing to refuse.
    ASSERT_TRUE(first.ok()) << first.error().text();

    // The run succeeds as a whole although one of its two events is refused.
    ASSERT_TRUE(push());
    EXPECT_TRUE(ref("vorna-a"));
    EXPECT_FALSE(ref("vorna-b"));
    // Comparing the whole list also shows that vorna-a left no warning. The message names the
    // event, the calendar's user and the reason.
    EXPECT_EQ(warnings(), std::vector<std::string>{"календарь: встреча vorna-b не записана в календарь "
                                                   "anna@example.org: календарь: событие изменилось на сервере — "
                                                   "синхронизируйте календарь и повторите"});
    auto kept = on_server(caldav::caldav_event_href(work, "vorna-b"));
    ASSERT_TRUE(kept.ok());
    EXPECT_NE(kept->text.find("Чужая копия"), std::string::npos) << "the server's copy is not overwritten";

    delete_on_server(caldav::caldav_event_href(work, "vorna-b"));
    // No reference was saved for vorna-b, so it is still pending and goes up now that its address
    // is free. The warning count below stays at one because this run adds none.
    ASSERT_TRUE(push());
    EXPECT_TRUE(ref("vorna-b"));
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(EventUploads, WithoutAUsableLinkOrDefaultCalendarNothingIsSent) {
    store_event({.uid = "vorna-kept"});
    const std::vector<std::pair<std::string, std::string>> setups{
        {"no default calendar", "UPDATE caldav_calendars SET is_default = 0"},
        {"a switched-off link", "UPDATE caldav SET enabled = 0"},
        {"no link", "DELETE FROM caldav"},
    };
    // The statements are not undone between rounds, so the later setups also have no default
    // calendar.
    for (const auto& [what, sql] : setups) {
        exec(sql);
        // Having nowhere to send is not an error: the push succeeds and the event stays local.
        EXPECT_TRUE(push()) << what;
        EXPECT_FALSE(ref("vorna-kept")) << what;
    }
    // Both calendars are asked directly, which would also reveal an upload that saved no
    // reference.
    EXPECT_FALSE(on_server(caldav::caldav_event_href(work, "vorna-kept")).ok());
    EXPECT_FALSE(on_server(caldav::caldav_event_href(home, "vorna-kept")).ok());
}

TEST_F(EventUploads, ALinkOfNoMailAccountFailsEvenWithNothingToSend) {
    // This id has a calendar link and a password but no mail account, and no events either. The
    // failure can therefore come only from looking up the account, which happens even when nothing
    // is waiting.
    const std::string ghost = "custom:ghost@example.org";
    ASSERT_TRUE(caldav::save_caldav_account(state->store(), ghost, server->url(), "anna@example.org",
                                            {{work, "Работа", ""}}));
    ASSERT_TRUE(secrets::vault_put_string(vault, "caldav:" + ghost, "secret"));
    const auto pushed = runtime.block_on(calendar::push_event_to_caldav(app, *state, ghost));
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().text(), "не найдено: " + ghost);
}

// ---- the commands that upload after their own store write ---------------------

std::int64_t seed_proposal(store::Store& store, const std::string& kind, const std::string& title) {
    auto conn = store.lock();
    auto done = conn->execute(
        "INSERT INTO proposals (fingerprint, account_id, kind, quote, title, start, has_time, who, source, "
        "created_at) VALUES (?1, ?2, ?3, 'цитата', ?4, ?5, 1, 'Иван', 'model', ?6)",
        {"fp-" + title, kAnna, kind, title, kNow, kNow});
    EXPECT_TRUE(done.ok()) << done.error().text();
    // Asked under the same lock as the insert, so no other insert can come between. The id matters
    // to the callers because the event made from a proposal gets the uid "proposal-" followed by
    // it.
    return conn->last_insert_rowid();
}

TEST_F(EventUploads, AnAcceptedMeetingProposalGoesToTheCalendar) {
    const auto id = seed_proposal(state->store(), "meeting", "Созвон по смете");
    // The start passed here is a day later than the one stored with the proposal. The uploaded
    // DTSTART of 19 May 2033, 03:33:20 UTC, is kNow + 86'400, so the value the user confirmed
    // wins.
    const auto answer = call("accept_proposal",
                             {{"id", id}, {"title", "Созвон по смете"}, {"start", kNow + 86'400}, {"hasTime", true}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    // One notice with a null payload tells the page to read the proposals again.
    EXPECT_EQ(shell.payloads("proposals-updated"), std::vector<std::string>{"null"});

    const std::string uid = "proposal-" + std::to_string(id);
    const auto placed = ref(uid);
    ASSERT_TRUE(placed) << server->log();
    EXPECT_EQ(placed->href, work + uid + ".ics");
    auto copy = on_server(placed->href);
    ASSERT_TRUE(copy.ok()) << copy.error().text();
    EXPECT_EQ(placed->etag, copy->etag);
    EXPECT_NE(copy->text.find("SUMMARY:Созвон по смете"), std::string::npos) << copy->text;
    EXPECT_NE(copy->text.find("DTSTART:20330519T033320Z"), std::string::npos) << copy->text;
}

TEST_F(EventUploads, AnUnreachableServerLeavesTheMeetingLocalUntilAnotherAcceptance) {
    // Same account, calendars and password; just the address changes, so the upload gets as far as
    // connecting and fails there.
    link_to("http://127.0.0.1:" + std::to_string(closed_port()));
    const auto meeting = seed_proposal(state->store(), "meeting", "Обзор квартала");
    const auto answer = call("accept_proposal",
                             {{"id", meeting}, {"title", "Обзор квартала"}, {"start", kNow}, {"hasTime", true}});
    // The command answers as in the successful case, because the meeting is already in the store
    // by the time the upload fails.
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
    const std::string uid = "proposal-" + std::to_string(meeting);
    EXPECT_FALSE(ref(uid));
    const auto logged = warnings();
    ASSERT_EQ(logged.size(), 1u);
    // Only the beginning is compared, as the text after it depends on how the connection failed.
    EXPECT_TRUE(logged[0].starts_with("календарь: встреча " + uid + " не записана в календарь anna@example.org: "
                                      "календарь: нет соединения с сервером календаря"))
        << logged[0];

    // A task-kind acceptance uploads too, and so catches the meeting up.
    link_to(server->url());
    const auto request = seed_proposal(state->store(), "request", "Прислать смету");
    // The upload after a command sends what is pending for the account, not just what the command
    // made, so the earlier meeting goes along with it.
    ASSERT_TRUE(call("accept_proposal",
                     {{"id", request}, {"title", "Прислать смету"}, {"start", kNow}, {"hasTime", false}})
                    .ok);
    ASSERT_TRUE(ref(uid)) << server->log();
    EXPECT_TRUE(on_server(ref(uid)->href).ok());
}

TEST_F(EventUploads, ARestoredMeetingGoesToTheCalendarAgain) {
    store_event({.uid = "vorna-restored"});
    std::int64_t item = 0;
    {
        auto conn = state->store().lock();
        // The row is copied to the trash before it is deleted, both under one lock. The
        // surrounding block then releases that lock, so that the restoring command can use the
        // store.
        auto filed = trash::trash_put(*conn, "event", "Планёрка", "", kAnna,
                                      {{"events", "account_id = ?1 AND uid = ?2", {std::string(kAnna), std::string("vorna-restored")}}},
                                      kNow);
        ASSERT_TRUE(filed.ok() && filed->has_value());
        // Two steps of unwrapping: the call may fail, and a successful call may still have filed
        // nothing.
        item = **filed;
        ASSERT_TRUE(conn->execute("DELETE FROM events WHERE uid = 'vorna-restored'").ok());
    }
    const auto answer = call("trash_restore", {{"id", item}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(json::Value::parse(answer.json).at("accountId"), kAnna);
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
    // The test never calls push() itself, so a reference here proves that the restoring command
    // started the upload. The row comes back with its start an hour ahead of the clock, inside the
    // window.
    const auto placed = ref("vorna-restored");
    ASSERT_TRUE(placed) << server->log();
    EXPECT_TRUE(on_server(placed->href).ok());
}

}  // namespace
}  // namespace vrk::test
