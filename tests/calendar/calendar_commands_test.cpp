// The calendar view's commands through the command table on a filled store,
// with a real Radicale as the mailbox's calendar server: an event's files
// listed and read, the CalDAV links, deleting an own meeting (trash, server
// copy gone, restored from the trash) and someone else's (only hidden), and
// the calendar refresh held to one run a minute, and a personal event made,
// stored and placed on the server.
#include <gtest/gtest.h>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/calendar_refresh.hpp"
#include "app/calendar/event_upload.hpp"
#include "app/calendar/personal_event.hpp"
#include "app/commands/command_list.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/support/radicale.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

constexpr const char* kAnna = "custom:anna@example.org";
constexpr const char* kBob = "custom:bob@example.org";  // no calendar server
constexpr std::int64_t kNow = 2'000'000'000;

// Two mailboxes on a filled store: Anna's is linked to a calendar on the shared server, Bob's to
// none, so a test can compare the two paths of a command. The server serves the whole suite; the
// calendar, the vault and the services belong to one test.
class CalendarCommands : public AccountSyncTest {
  protected:
    static void SetUpTestSuite() {
        server =
            new RadicaleServer(std::vector<RadicaleServer::User>{{"anna@example.org", "secret"}});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    CalendarCommands() {
        static int made = 0;
        // Numbered from a static counter, c1, c2 and so on, because the server outlives a single
        // test and refuses to create a calendar that exists.
        work = "/anna@example.org/c" + std::to_string(++made) + "/";
        EXPECT_EQ(dav_status(client(), "MKCALENDAR", work), 201) << server->log();
        sign_in->vault = &vault;
        managed.manage(sign_in);
        sending->utc_now = [] { return kNow; };
        managed.manage(sending);
        add_account(kAnna, "anna@example.org");
        add_account(kBob, "bob@example.org");
        // Written directly to the store, with the password in the vault below, so the link exists
        // but has never been synced.
        EXPECT_TRUE(caldav::save_caldav_account(state->store(), kAnna, server->url(),
                                                "anna@example.org", {{work, "Работа", "#ff0000"}}));
        EXPECT_TRUE(secrets::vault_put_string(vault, std::string("caldav:") + kAnna, "secret"));
    }

    static caldav::DavClient client() {
        auto made = caldav::dav_http_client(server->url(), "anna@example.org", "secret");
        EXPECT_TRUE(made.ok());
        return *made;
    }

    // Holds the store's lock for this one statement. The fatal assertion leaves the helper and not
    // the test, which goes on with the failure recorded.
    void exec(const std::string& sql, std::initializer_list<store::SqlParam> params = {}) {
        auto conn = state->store().lock();
        auto done = conn->execute(sql, params);
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

    // Stores the row without any server reference, so the event starts out as known only here.
    void store_event(const std::string& account, const std::string& uid, const std::string& summary,
                     int hidden = 0) {
        calendar::Event e;
        // The column keeps the full uid while the event inside carries the part before "#": row
        // "series#1" holds an event with the uid "series". Without a "#", find gives npos and the
        // uid stays whole.
        e.uid = uid.substr(0, uid.find('#'));
        e.summary = summary;
        e.start = kNow + 3600;
        e.end = kNow + 7200;
        e.attendees = {"ivan@example.org"};
        e.method = "LOCAL";
        exec(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response, "
            "hidden) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 0, 'accepted', ?6)",
            {account, uid, e.to_json(), e.start, e.end, hidden});
    }

    // Nothing requires the event to exist, which lets a test leave files behind for a deleted one.
    // The creation time matters for the order in which files are listed.
    void store_file(const std::string& account, const std::string& uid, const std::string& id,
                    const std::string& name, const std::string& bytes, std::int64_t at = kNow) {
        const store::Blob blob(bytes.begin(), bytes.end());
        exec(
            "INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) "
            "VALUES (?1, ?2, ?3, ?4, 'application/octet-stream', ?5, ?6)",
            {account, uid, id, name, blob, at});
    }

    // The answer's JSON, or "error: " and the error's text.
    std::string call(std::string name, json::Value args = json::Value::object()) {
        // A failed command also answers with JSON, a string holding the text, so it is parsed
        // before the prefix is added. Successful answers stay raw, and the tests compare them
        // character by character.
        const auto a = call_command(table, app, std::move(name), std::move(args));
        if (a.ok) return a.json;
        return "error: " + json::Value::parse(a.json).get<std::string>();
    }

    // Gives -1 after a failed query, a number no count can match, so the comparison in the test
    // fails as well instead of passing by chance.
    std::int64_t count(const std::string& sql, std::initializer_list<store::SqlParam> params = {}) {
        auto conn = state->store().lock();
        auto n = conn->query_row(sql, params, [](const store::Row& r) { return r.integer(0); });
        EXPECT_TRUE(n.ok()) << n.error().text();
        return n.ok() ? *n : -1;
    }

    static RadicaleServer* server;
    std::string work;
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in =
        std::make_shared<accounts::SignInServices>();
    std::shared_ptr<letters::SendingServices> sending =
        std::make_shared<letters::SendingServices>();
    commands::CommandTable table = commands::application_commands();
};
RadicaleServer* CalendarCommands::server = nullptr;

TEST_F(CalendarCommands, AnEventsFilesAreListedAndReadOnlyThroughAVisibleEvent) {
    store_event(kAnna, "vorna-files", "Бюджет");
    // The length 3 is given because the bytes begin with a zero, where a plain C string would end.
    // Read back in base64 they are "AP8Q".
    store_file(kAnna, "vorna-files", "b", "смета.xlsx", std::string("\x00\xff\x10", 3));
    store_file(kAnna, "vorna-files", "a", "пусто.txt", "");
    store_file(kAnna, "vorna-files", "0", "позже.pdf", "%PDF", kNow + 1);
    // The row belongs to one instance, the file to the series uid. Asking for "series" must find
    // both, although no row is called exactly that.
    store_event(kAnna, "series#1", "Серия");
    store_file(kAnna, "series", "s", "план.txt", "x");
    store_file(kAnna, "gone", "g", "забытое.txt", "x");  // its event was deleted
    store_event(kAnna, "vorna-hidden", "Скрытая", 1);
    store_file(kAnna, "vorna-hidden", "h", "скрытое.txt", "x");

    // Oldest first: "a" stands before "b" although it was stored after it, and "0" comes last for
    // being a second younger, although its id would sort first. An empty file is listed with size
    // 0.
    EXPECT_EQ(call("event_files", {{"accountId", kAnna}, {"uid", "vorna-files"}}),
              R"([{"id":"a","name":"пусто.txt","mime":"application/octet-stream","size":0},)"
              R"({"id":"b","name":"смета.xlsx","mime":"application/octet-stream","size":3},)"
              R"({"id":"0","name":"позже.pdf","mime":"application/octet-stream","size":4}])");
    EXPECT_EQ(call("event_files", {{"accountId", kAnna}, {"uid", "series"}}),
              R"([{"id":"s","name":"план.txt","mime":"application/octet-stream","size":1}])");
    // The uid exists, but under Anna's account; for Bob it is the same as an unknown meeting.
    EXPECT_EQ(call("event_files", {{"accountId", kBob}, {"uid", "vorna-files"}}),
              "error: не найдено: встреча");

    // The files of "gone" and "vorna-hidden" are in the table, yet the answer names the meeting as
    // not found: the event is checked before the file. An unknown file of a visible event gets an
    // error of its own.
    const struct {
        const char* account;
        const char* uid;
        const char* file;
        const char* answer;
    } reads[] = {
        {kAnna, "vorna-files", "b",
         R"({"name":"смета.xlsx","mime":"application/octet-stream","data":"AP8Q"})"},
        {kAnna, "vorna-files", "a",
         R"({"name":"пусто.txt","mime":"application/octet-stream","data":""})"},
        {kAnna, "vorna-files", "zz", "error: не найдено: вложение встречи"},
        {kAnna, "series", "s",
         R"({"name":"план.txt","mime":"application/octet-stream","data":"eA=="})"},
        {kAnna, "gone", "g", "error: не найдено: встреча"},
        {kAnna, "vorna-hidden", "h", "error: не найдено: встреча"},
        {kBob, "vorna-files", "b", "error: не найдено: встреча"},
    };
    for (const auto& r : reads)
        EXPECT_EQ(
            call("event_file_read", {{"accountId", r.account}, {"uid", r.uid}, {"fileId", r.file}}),
            r.answer)
            << r.uid << "/" << r.file;
    // A missing argument is refused before anything is read.
    EXPECT_TRUE(call("event_file_read", {{"accountId", kAnna}, {"uid", "vorna-files"}})
                    .starts_with("error: "));
}

TEST_F(CalendarCommands, TheLinksAreListedWithTheirCalendars) {
    // Compared as text, so the order of the fields is part of the check. lastSync 0 and the empty
    // status belong to a link that has not been synced, and its only calendar is the default.
    EXPECT_EQ(call("caldav_links"),
              R"([{"accountId":")" + std::string(kAnna) + R"(","url":")" + server->url() +
                  R"(","username":"anna@example.org","enabled":true,"lastSync":0,"status":"",)"
                  R"("calendars":[{"href":")" +
                  work +
                  R"(","name":"Работа","color":"#ff0000","enabled":true,"isDefault":true}]}])");
    // With no link left the answer is an empty list and not an error.
    exec("DELETE FROM caldav");
    EXPECT_EQ(call("caldav_links"), "[]");
}

TEST_F(CalendarCommands, DeletingAnOwnMeetingEmptiesItsServerCopyAndTheTrashBringsItBack) {
    store_event(kAnna, "vorna-del@example.org", "Планёрка");
    store_file(kAnna, "vorna-del@example.org", "f", "повестка.txt", "1. Бюджет");
    // Places the event on the server first, so that the deletion has a copy to remove.
    ASSERT_TRUE(runtime.block_on(calendar::push_event_to_caldav(app, *state, kAnna)))
        << server->log();
    const auto placed = caldav::event_server_ref(state->store(), kAnna, "vorna-del@example.org");
    ASSERT_TRUE(placed.ok() && placed->has_value());
    // Kept now, because the row that holds the reference disappears with the deletion.
    const std::string href = (*placed)->href;

    EXPECT_EQ(call("delete_event", {{"accountId", kAnna}, {"uid", "vorna-del@example.org"}}),
              "null");
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
    // The event and its file leave their tables together, and the trash keeps what is needed to
    // bring both back.
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM event_files"), 0);
    // The record of the deletion stays and remembers the href, with nothing pending because the
    // server has already dropped its copy.
    EXPECT_EQ(
        count("SELECT count(*) FROM deleted_events WHERE server_pending = 0 AND href = ?1", {href}),
        1);
    EXPECT_EQ(dav_status(client(), "GET", href), 404) << "the server copy is gone";
    EXPECT_EQ(count("SELECT count(*) FROM trash WHERE kind = 'event' AND title = 'Планёрка' AND "
                    "account_id = ?1",
                    {kAnna}),
              1);

    // The trash holds a single item at this point, so the query needs no condition.
    const auto item = count("SELECT id FROM trash");
    EXPECT_TRUE(call("trash_restore", {{"id", item}}).starts_with("{")) << "restored";
    // The file is back under its old id. Its size counts bytes: three for "1. " and two for each
    // of the six Cyrillic letters, 15 together.
    EXPECT_EQ(call("event_files", {{"accountId", kAnna}, {"uid", "vorna-del@example.org"}}),
              R"([{"id":"f","name":"повестка.txt","mime":"application/octet-stream","size":15}])");
    // Restoring must also remove the deletion record, since a record left behind would still speak
    // of the event as deleted.
    EXPECT_EQ(count("SELECT count(*) FROM deleted_events"), 0);
}

TEST_F(CalendarCommands, SomeoneElsesMeetingIsOnlyHiddenAndUnknownOnesAreNoError) {
    store_event(kAnna, "boss-1@example.org", "Совет директоров");
    store_file(kAnna, "boss-1@example.org", "f", "отчёт.pdf", "%PDF");
    // An own event whose title is nothing but spaces, in the mailbox without a calendar server.
    store_event(kBob, "vorna-blank", "  ");

    const struct {
        const char* account;
        // In turn: an invitation from someone else, an own event, and a uid that has no row at
        // all. The answer is "null" for each.
        const char* uid;
    } deletions[] = {
        {kAnna, "boss-1@example.org"}, {kBob, "vorna-blank"}, {kBob, "proposal-unknown"}};
    for (const auto& d : deletions)
        EXPECT_EQ(call("delete_event", {{"accountId", d.account}, {"uid", d.uid}}), "null")
            << d.uid;
    // One signal for each call, even for the unknown uid, where no event row changed.
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 3u);

    // The invitation stays, hidden, with its files; nothing goes to its organiser's server.
    EXPECT_EQ(count("SELECT hidden FROM events WHERE uid = 'boss-1@example.org'"), 1);
    // Hiding is not deleting, so the file is still stored, although event_get no longer shows the
    // meeting.
    EXPECT_EQ(count("SELECT count(*) FROM event_files WHERE uid = 'boss-1@example.org'"), 1);
    EXPECT_EQ(call("event_get", {{"accountId", kAnna}, {"uid", "boss-1@example.org"}}), "null");
    // Without a deletion record there is nothing for a later sync to send to Anna's server.
    EXPECT_EQ(count("SELECT count(*) FROM deleted_events WHERE account_id = ?1", {kAnna}), 0);
    // Without a calendar server the own deletions wait, the unknown one without a reference.
    EXPECT_EQ(
        count("SELECT count(*) FROM deleted_events WHERE account_id = ?1 AND server_pending = 1",
              {kBob}),
        2);
    EXPECT_EQ(
        count(
            "SELECT count(*) FROM deleted_events WHERE uid = 'proposal-unknown' AND href IS NULL"),
        1);
    // Two trash items: the blank title reads "Встреча"; the unknown uid made none.
    EXPECT_EQ(count("SELECT count(*) FROM trash"), 2);
    // This is Bob's only item with that title; the other item in the trash comes from hiding
    // Anna's invitation.
    EXPECT_EQ(
        count("SELECT count(*) FROM trash WHERE title = 'Встреча' AND account_id = ?1", {kBob}), 1);
}

TEST_F(CalendarCommands, TheRefreshRunsAtMostOnceAMinute) {
    auto gate = std::make_shared<calendar::RefreshGate>();
    std::chrono::steady_clock::time_point at{std::chrono::hours(1)};
    // Reads at by reference, so each step added in the loop moves the gate's time and the test
    // needs no real waiting.
    gate->now = [&at] { return at; };
    managed.manage(gate);

    // Added up, the calls come at 0, 10, 59, 60, 55 and 120 seconds. 59 is too early and exactly
    // 60 is enough; 55 lies before the last run and is refused, and 120 is again a full minute
    // after the run at 60.
    const struct {
        std::chrono::seconds after;  // since the previous call
        const char* answer;
    } calls[] = {{std::chrono::seconds(0), "true"},   {std::chrono::seconds(10), "false"},
                 {std::chrono::seconds(49), "false"}, {std::chrono::seconds(1), "true"},
                 {std::chrono::seconds(-5), "false"},  // a clock that went back
                 {std::chrono::seconds(65), "true"}};
    std::size_t runs = 0;
    for (const auto& c : calls) {
        at += c.after;
        EXPECT_EQ(call("calendar_refresh"), c.answer);
        // Only a refresh that ran may tell the view to reload, so the signals must equal the
        // number of "true" answers after every call.
        if (std::string_view(c.answer) == "true") ++runs;
        EXPECT_EQ(shell.payloads("calendar-updated").size(), runs);
    }
}

TEST_F(CalendarCommands, APersonalEventIsStoredAcceptedAndPlacedOnTheServer) {
    // The end equals the start, and both the title and the names have spaces around them, to show
    // which values are adjusted on the way to the store.
    const auto answer = call("create_event", {{"title", " Обзор "},
                                              {"start", kNow + 3600},
                                              {"end", kNow + 3600},
                                              {"with", " Иван Петров\n"}});
    ASSERT_TRUE(answer.starts_with("\"vorna-") && answer.ends_with("@example.org\"")) << answer;
    const auto uid = json::Value::parse(answer).get<std::string>();

    // The lock is a temporary and is released at the end of this statement, before the reference
    // on the server is looked up.
    auto row = state->store().lock()->query_row(
        "SELECT data, response, account_id FROM events WHERE uid = ?1", {uid},
        [](const store::Row& r) { return std::tuple(r.text(0), r.text(1), r.text(2)); });
    ASSERT_TRUE(row.ok()) << row.error().text();
    const auto& [data, response, account] = *row;
    EXPECT_EQ(response, "accepted");
    // No account was named in the call. Of the two real mailboxes it takes Anna's, which was added
    // first.
    EXPECT_EQ(account, kAnna);
    auto stored = calendar::Event::from_json(data);
    ASSERT_TRUE(stored.ok());
    // The title is kept exactly as typed, while the names in the description are trimmed.
    EXPECT_EQ(stored->summary, " Обзор ");
    // An event of no length is stretched to 900 seconds, a quarter of an hour.
    EXPECT_EQ(stored->end, kNow + 3600 + 900);
    EXPECT_EQ(stored->description, "Участники: Иван Петров");
    EXPECT_EQ(stored->organizer, "anna@example.org");
    // The person met is mentioned in the description only; as an attendee he could be taken for
    // someone who was invited.
    EXPECT_TRUE(stored->attendees.empty());
    EXPECT_EQ(stored->status, "confirmed");
    EXPECT_EQ(stored->method, "REQUEST");
    EXPECT_EQ(stored->sequence, 0);

    const auto placed = caldav::event_server_ref(state->store(), kAnna, uid);
    ASSERT_TRUE(placed.ok() && placed->has_value()) << server->log();
    // The event is on the server as soon as the command returns, without a sync being called.
    EXPECT_EQ(dav_status(client(), "GET", (*placed)->href), 200);
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
}

TEST_F(CalendarCommands, APersonalEventWithBadArgumentsChangesNothing) {
    // In turn: "with" is missing, the start is a fraction, the start is a number written as text,
    // the title is a number. Nothing is converted to fit.
    const json::Value bad[] = {
        {{"title", "x"}, {"start", kNow}, {"end", kNow}},
        {{"title", "x"}, {"start", 1.5}, {"end", kNow}, {"with", ""}},
        {{"title", "x"}, {"start", "2000000000"}, {"end", kNow}, {"with", ""}},
        {{"title", 7}, {"start", kNow}, {"end", kNow}, {"with", ""}},
    };
    for (const auto& args : bad) EXPECT_TRUE(call("create_event", args).starts_with("error: ")) << args.dump();
    // The arguments are refused before anything is written, so no event is stored and the view
    // gets no signal.
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0);
    EXPECT_TRUE(shell.payloads("proposals-updated").empty());
}

TEST(PersonalEvent, LastsAQuarterHourAndNamesThePeopleMetOnlyInTheDescription) {
    mail::AccountSummary anna;
    anna.email = "anna@example.org";
    anna.sender_name = "Анна";
    // The start is 1000 in each case, so the earliest end is 1900. An end of 1899 or 500 is raised
    // to it, while 1900 and 5000 stay. Names made of blanks alone give no description, and a
    // no-break space is trimmed like an ordinary one.
    const struct {
        std::int64_t end;
        const char* with;
        std::int64_t stored_end;
        const char* description;
    } cases[] = {
        {1000, "", 1900, ""},
        {1899, " \n\t", 1900, ""},
        {500, "Иван", 1900, "Участники: Иван"},
        {1900, "\u00a0Иван, Олег\n", 1900, "Участники: Иван, Олег"},
        {5000, "", 5000, ""},
    };
    for (const auto& c : cases) {
        const auto e = calendar::personal_event(anna, "", 1000, c.end, c.with, 42);
        EXPECT_EQ(e.end, c.stored_end) << c.end;
        EXPECT_EQ(e.description, c.description) << c.with;
    }
    // The last argument becomes the number in the uid, and the domain is taken from the mailbox's
    // address.
    const auto e = calendar::personal_event(anna, "Обзор", 1000, 0, "", 1234567);
    EXPECT_EQ(e.uid, "vorna-1234567@example.org");
    EXPECT_EQ(e.organizer_name, "Анна");
    // An address without "@" has no domain to take, so a fixed one stands in and the uid keeps its
    // form.
    anna.email = "anna";
    EXPECT_EQ(calendar::personal_event(anna, "", 0, 0, "", 5).uid, "vorna-5@vorna");
}

TEST(PersonalEvent, GoesToTheFirstRealMailboxElseTheFirstDemoOne) {
    auto box = [](const char* id, mail::MailProvider provider) {
        mail::AccountSummary a;
        a.id = id;
        a.provider = provider;
        return a;
    };
    using enum mail::MailProvider;
    // The demo mailbox comes first in the list and is still passed over; among the real ones the
    // order of the list decides.
    const auto chosen = calendar::personal_event_mailbox({box("d", Demo), box("a", Custom), box("b", Custom)});
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->id, "a");
    // With nothing but demo mailboxes, the first of them is taken rather than refusing the event.
    const auto demo = calendar::personal_event_mailbox({box("d1", Demo), box("d2", Demo)});
    ASSERT_TRUE(demo.ok());
    EXPECT_EQ(demo->id, "d1");
    // An empty list is an error with a text for the user, not an empty account.
    const auto none = calendar::personal_event_mailbox({});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "авторизация: нет ящика для встречи");
}

}  // namespace
}  // namespace vrk::test
