// The CalDAV calendars kept in step with the store against a real Radicale,
// through the front-end commands and the five-minute refresh: connecting
// brings the server's events in; events put, changed and removed on the
// server follow into the calendar view; deletions made here reach the
// server; a calendar switched off takes its events along; and the pass over
// every link counts what came in while a failing link gets the failure as
// its status.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <map>
#include <set>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/calendar_refresh.hpp"
#include "app/commands/caldav_access.hpp"
#include "app/commands/command_list.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/startup/refresh_loop.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/event_deletion.hpp"
#include "core/calendar/ics/reply_ics.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/radicale.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

// The "custom:" prefix is seven characters long; link() and the tests cut it off with substr(7) to
// get the address.
constexpr const char* kAnna = "custom:anna@example.org";
constexpr const char* kBoris = "custom:boris@example.org";
constexpr std::int64_t kNow = 2'000'000'000;  // the sync's clock, 18 May 2033
constexpr std::int64_t kDay = 86'400;

// Binds to port 0 to learn a free port, then lets the acceptor close on return. Nothing listens
// there afterwards, so a connection to it is refused.
std::uint16_t closed_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// What ics() turns into one calendar resource. An event lasts one hour from start; extra goes
// inside the main VEVENT, for example an RRULE, and also goes after it, for example a moved
// occurrence of the same series.
struct ServerEvent {
    std::string uid;
    std::string summary;
    std::int64_t start = kNow + kDay;
    std::string extra;  // further VEVENT lines, CRLF-ended
    std::string also;   // further VEVENT blocks, CRLF-ended
};

// Builds the whole resource with the CRLF line ends iCalendar requires. extra and also are
// inserted as they are, so each must bring its own final CRLF or the next line would run into it.
std::string ics(const ServerEvent& e) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + e.uid +
           "\r\nDTSTAMP:20330101T000000Z\r\nDTSTART:" + calendar::ical_utc_stamp(e.start) +
           "\r\nDTEND:" + calendar::ical_utc_stamp(e.start + 3600) + "\r\nSUMMARY:" + e.summary + "\r\n" + e.extra +
           "END:VEVENT\r\n" + e.also + "END:VCALENDAR\r\n";
}

// The second week's occurrence of a weekly series, an hour later.
std::string moved_occurrence(const std::string& uid, std::int64_t series_start) {
    // RECURRENCE-ID names the slot the rule gave, 604800 seconds after the series start. DTSTART
    // is 3600 seconds past that slot and DTEND 7200, so the occurrence keeps its length of one
    // hour.
    const std::int64_t week = series_start + 7 * 86'400;
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20330101T000000Z\r\nRECURRENCE-ID:" +
           calendar::ical_utc_stamp(week) + "\r\nDTSTART:" + calendar::ical_utc_stamp(week + 3600) +
           "\r\nDTEND:" + calendar::ical_utc_stamp(week + 7200) + "\r\nSUMMARY:Бассейн позже\r\nEND:VEVENT\r\n";
}

// Runs the real command table against a real server. The server lives as long as the suite, while
// the vault, the clock and the services are new for each test; put() and client() act as another
// device that changes the server behind the application's back.
class CaldavSync : public AccountSyncTest {
  protected:
    // Started once and shared by the tests of this suite, so what a test leaves on it is still
    // there for the next one.
    static void SetUpTestSuite() {
        server = new RadicaleServer(
            std::vector<RadicaleServer::User>{{"anna@example.org", "secret"}, {"boris@example.org", "secret"}});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Each test has calendars of its own on the shared server.
    CaldavSync() {
        // Static, so the number goes on rising from one fixture object to the next: the first test
        // gets s1-work and s1-home, the second s2-work and s2-home, and no MKCALENDAR meets a path
        // already taken.
        static int made = 0;
        const std::string prefix = "/anna@example.org/s" + std::to_string(++made);
        work = prefix + "-work/";
        home = prefix + "-home/";
        for (const auto& path : {work, home}) EXPECT_EQ(dav_status(client("anna"), "MKCALENDAR", path), 201);
        sign_in->vault = &vault;
        managed.manage(sign_in);
        // Time stands still at kNow for the commands, which is why the tests can compare lastSync
        // with it exactly.
        sending->utc_now = [] { return kNow; };
        managed.manage(sending);
        managed.manage(gate);
        // The fake clock keeps the pauses between retries, so a test can read them back from
        // clock->pauses().
        managed.manage(std::make_shared<commands::CaldavClock>(commands::CaldavClock{clock}));
        add_account(kAnna, "anna@example.org");
    }

    // Writes the link and its password straight to the store and the vault, without connecting. No
    // sync has run yet, and a wrong password or a dead address is accepted here and shows itself
    // at the first sync.
    void link(const std::string& account, const std::string& url, const std::string& password,
              std::vector<caldav::DavCalendar> calendars) {
        EXPECT_TRUE(caldav::save_caldav_account(state->store(), account, url, account.substr(7), calendars));
        EXPECT_TRUE(secrets::vault_put_string(vault, "caldav:" + account, password));
    }
    void link_anna() { link(kAnna, server->url(), "secret", {{work, "Работа", ""}, {home, "Дом", ""}}); }

    // Signs in to the server directly with the suite's common password, whatever password the
    // vault holds for the account.
    static caldav::DavClient client(const std::string& user) {
        auto made = caldav::dav_http_client(server->url(), user + "@example.org", "secret");
        EXPECT_TRUE(made.ok());
        return *made;
    }
    // Uses the application's own rule for naming a resource, so the tests and the sync speak of
    // the same href for a given uid.
    static std::string href_in(const std::string& calendar, const std::string& uid) {
        return caldav::caldav_event_href(calendar, uid);
    }
    // Puts the event on the server, over any earlier version.
    static void put(const std::string& calendar, const ServerEvent& e, const std::string& user = "anna") {
        const auto href = href_in(calendar, e.uid);
        // The current etag is fetched first because an overwrite has to name the version it
        // replaces. When the event is not there yet the etag stays empty and the put creates it.
        auto existing = run_dav(caldav::caldav_get_event(client(user), href));
        // A fatal assertion leaves just this helper: the test goes on after a failed put, with the
        // failure recorded and the server's log printed.
        auto stored = run_dav(caldav::caldav_put_event(client(user), href, ics(e), existing ? existing->etag : ""));
        ASSERT_TRUE(stored.ok()) << stored.error().text() << "\n" << server->log();
    }
    static long get_status(const std::string& href) { return dav_status(client("anna"), "GET", href); }

    commands::Answer call(std::string name, json::Value args = json::Value::object()) {
        return call_command(table, app, std::move(name), std::move(args));
    }
    // The answer is the number of changes the pass counted, as text: "3", or "0" when nothing came
    // in.
    std::string sync_now() { return answer_text(call("caldav_sync_now")); }

    // The calendar view's items of the coming half year: summary by uid.
    std::map<std::string, std::string> shown() {
        // The range runs from one day before kNow to 180 days after it; an event outside it is
        // missing from the result even when it is stored.
        const auto answer = call("events_between", {{"from", kNow - kDay}, {"to", kNow + 180 * kDay}, {"accounts", nullptr}});
        EXPECT_TRUE(answer.ok) << answer.json;
        std::map<std::string, std::string> out;
        // The map is keyed by the event's uid, so occurrences that share one collapse into a
        // single entry holding the last summary seen. Use occurrences() where their number
        // matters.
        for (const auto& item : json::Value::parse(answer.json))
            out[item["event"]["uid"].get<std::string>()] = item["event"]["summary"].get<std::string>();
        return out;
    }
    // Counts the view's items by title, which tells a moved occurrence from the rest of its series
    // when its title differs.
    int occurrences(const std::string& summary) {
        const auto answer = call("events_between", {{"from", kNow - kDay}, {"to", kNow + 180 * kDay}, {"accounts", nullptr}});
        int found = 0;
        for (const auto& item : json::Value::parse(answer.json)) found += item["event"]["summary"] == summary;
        return found;
    }

    json::Value links() {
        const auto answer = call("caldav_links");
        EXPECT_TRUE(answer.ok) << answer.json;
        return json::Value::parse(answer.json);
    }

    // Reads the first column of the first row straight from the store, for facts the view does not
    // tell, such as href or server_pending. The lock is held until the method returns.
    std::int64_t count(const std::string& sql) {
        auto conn = state->store().lock();
        return *conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
    }

    static RadicaleServer* server;
    std::string work, home;
    // Credentials are held in memory, so the tests leave no password in the system's credential
    // store.
    secrets::Vault vault{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in = std::make_shared<accounts::SignInServices>();
    std::shared_ptr<letters::SendingServices> sending = std::make_shared<letters::SendingServices>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<calendar::RefreshGate> gate = std::make_shared<calendar::RefreshGate>();
    commands::CommandTable table = commands::application_commands();
};
RadicaleServer* CaldavSync::server = nullptr;

TEST_F(CaldavSync, ConnectingListsTheCalendarsAndBringsTheirEventsIn) {
    add_account(kBoris, "boris@example.org");
    const std::string calendar = "/boris@example.org/office/";
    ASSERT_EQ(dav_status(client("boris"), "MKCALENDAR", calendar), 201);
    put(calendar, {"boris-1@example.org", "Совещание отдела"}, "boris");

    // The password is typed with a space while the server knows "secret", so the connection
    // succeeds only if the space is dropped before signing in. The link starts from nothing: the
    // calendar comes from what the server lists for Boris.
    const auto answer = call("caldav_connect", {{"accountId", kBoris}, {"password", "sec ret"}, {"url", server->url()}});
    ASSERT_TRUE(answer.ok) << answer.json << "\n" << server->log();
    const auto link = json::Value::parse(answer.json);
    EXPECT_EQ(link["accountId"], kBoris);
    EXPECT_EQ(link["lastSync"], kNow);  // the first sync ran and succeeded
    EXPECT_EQ(link["status"], "");
    ASSERT_EQ(link["calendars"].size(), 1u);
    EXPECT_EQ(link["calendars"][0]["href"], "/boris%40example.org/office/");  // as the server writes it
    EXPECT_EQ(link["calendars"][0]["isDefault"], true);
    EXPECT_EQ(shown(), (std::map<std::string, std::string>{{"boris-1@example.org", "Совещание отдела"}}));
}

// Each case is compared with the full text the user would read. A blank address counts as a
// missing one, and both are refused with a request to enter it rather than an attempt to connect.
TEST_F(CaldavSync, AFailedConnectionTellsWhyAndKeepsNothing) {
    struct Case {
        const char* what;
        json::Value args;
        std::string answer;
    };
    const std::vector<Case> cases{
        {"no such mailbox", {{"accountId", "custom:nobody@example.org"}, {"password", "x"}, {"url", server->url()}},
         "error: не найдено: custom:nobody@example.org"},
        {"no address, none known for the provider", {{"accountId", kAnna}, {"password", "secret"}, {"url", "  "}},
         "error: авторизация: укажите адрес сервера календаря (CalDAV) — его сообщает почтовый сервис или "
         "администратор"},
        {"the address left out", {{"accountId", kAnna}, {"password", "secret"}},
         "error: авторизация: укажите адрес сервера календаря (CalDAV) — его сообщает почтовый сервис или "
         "администратор"},
        {"a wrong password", {{"accountId", kAnna}, {"password", "wrong"}, {"url", server->url()}},
         "error: авторизация: календарь не принял адрес или пароль"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer_text(call("caldav_connect", c.args)), c.answer);
    }
    // Checked after the last case, so it covers all four attempts: not one of them may leave a
    // link behind, not even the one that reached the server.
    EXPECT_EQ(links().size(), 0u);
    // The outer dereference opens the result of the read, which must succeed; the inner nullopt
    // says that no password is stored.
    EXPECT_EQ(*secrets::vault_get_string(vault, std::string("caldav:") + kAnna), std::nullopt);
}

TEST_F(CaldavSync, ServerEventsComeInChangeAndGo) {
    link_anna();
    put(work, {"one@example.org", "Планёрка"});
    // A weekly series with one occurrence moved: the series and the moved
    // occurrence are rows of their own, the view shows every occurrence.
    const std::int64_t series = kNow + 2 * kDay;
    // Three weekly occurrences, on days 2, 9 and 16 after kNow. The moved one replaces day 9,
    // which leaves two under the series title and one under its own.
    const std::string rule = "RRULE:FREQ=WEEKLY;COUNT=3\r\n";
    put(home, {"series@example.org", "Бассейн", series, rule, moved_occurrence("series@example.org", series)});

    // Three rows from two resources: the single meeting, the series and its moved occurrence.
    EXPECT_EQ(sync_now(), "3");
    auto seen = shown();
    EXPECT_EQ(seen["one@example.org"], "Планёрка");
    EXPECT_EQ(occurrences("Бассейн"), 2);
    EXPECT_EQ(occurrences("Бассейн позже"), 1);
    // One signal for the whole pass, not one for each of the three rows.
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
    EXPECT_EQ(links()[0]["lastSync"], kNow);

    // Changed on the server: the new time and title; the moved occurrence dropped.
    put(work, {"one@example.org", "Планёрка перенесена", kNow + 3 * kDay});
    // Putting the resource again without the second VEVENT removes the exception, so the rule
    // fills day 9 once more.
    put(home, {"series@example.org", "Бассейн", series, rule});
    // Two: the changed meeting and the changed series. The row of the moved occurrence goes away
    // without being counted.
    EXPECT_EQ(sync_now(), "2");
    EXPECT_EQ(shown()["one@example.org"], "Планёрка перенесена");
    // shown() gives titles but no times, so the new start is read from the table.
    EXPECT_EQ(count("SELECT start FROM events WHERE uid = 'one@example.org'"), kNow + 3 * kDay);
    EXPECT_EQ(occurrences("Бассейн"), 3);
    EXPECT_EQ(occurrences("Бассейн позже"), 0);

    // Dividing by 100 accepts any success status, 200 as well as 204.
    ASSERT_EQ(dav_status(client("anna"), "DELETE", href_in(work, "one@example.org")) / 100, 2);
    // An event that leaves the server counts as a change too, unlike a meeting that merely loses
    // its server copy.
    EXPECT_EQ(sync_now(), "1");
    EXPECT_FALSE(shown().contains("one@example.org"));
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE uid = 'one@example.org'"), 0);
}

// A meeting that came by letter before the server had it: the server copy
// takes the letter link over, and when it leaves the server the meeting stays,
// detached and marked as known to no calendar.
TEST_F(CaldavSync, AMeetingFromALetterKeepsItsLetterAndOutlivesTheServerCopy) {
    link_anna();
    {
        calendar::Event e;
        e.uid = "boss-1@example.org";
        e.summary = "Обзор квартала";
        e.start = kNow + kDay;
        e.end = e.start + 3600;
        e.attendees = {"anna@example.org"};
        auto conn = state->store().lock();
        // The row has no href, so the sync can match it with the server's copy only by account and
        // uid. Message 42 and the answer 'tentative' are the values that must survive; the
        // enclosing block releases the store's lock before the sync needs it.
        ASSERT_TRUE(conn->execute("INSERT INTO events (account_id, uid, data, start, end_at, status, message_id, "
                                  "response) VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 42, 'tentative')",
                                  {kAnna, e.uid, e.to_json(), e.start, e.end}));
    }
    // The server still says NEEDS-ACTION for Anna, against 'tentative' in the store, so a sync
    // that copied the server's answer would fail the check below.
    put(work, {"boss-1@example.org", "Обзор квартала", kNow + kDay,
               "ORGANIZER:mailto:boss@example.org\r\nATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:anna@example.org\r\n"});
    EXPECT_EQ(sync_now(), "1");
    // Exactly one row may match: the server's copy is merged into the letter's row instead of
    // being added beside it, and the row now has an href.
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE uid = 'boss-1@example.org' AND message_id = 42 AND "
                    "response = 'tentative' AND href IS NOT NULL"),
              1);

    ASSERT_EQ(dav_status(client("anna"), "DELETE", href_in(work, "boss-1@example.org")) / 100, 2);
    // Nothing is counted, because the row stays and merely loses its server fields.
    EXPECT_EQ(sync_now(), "0");
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE uid = 'boss-1@example.org' AND message_id = 42 AND "
                    "href IS NULL AND calendar IS NULL AND orphan = 1"),
              1);
}

TEST_F(CaldavSync, DeletionsMadeHereReachTheServer) {
    link_anna();
    put(work, {"vorna-gone", "Отменённый обед"});
    put(work, {"again@example.org", "Удалённый давно"});
    EXPECT_EQ(sync_now(), "2");
    // One deleted through the trash; the other's deletion was cleared once
    // (another device put it back): the sync finds it and sends it again.
    ASSERT_TRUE(calendar::delete_event_to_trash(state->store(), kAnna, "vorna-gone", kNow));
    {
        auto conn = state->store().lock();
        // The row is taken out by hand and a deletion already marked as done, server_pending 0, is
        // put in its place, while the server still holds the event.
        ASSERT_TRUE(conn->execute("DELETE FROM events WHERE uid = 'again@example.org'"));
        ASSERT_TRUE(conn->execute("INSERT INTO deleted_events (account_id, uid, at, server_pending) "
                                  "VALUES (?1, 'again@example.org', 1, 0)",
                                  {kAnna}));
    }
    // Zero: the copy still on the server is not taken in as a new event, and deletions sent out do
    // not count as incoming changes.
    EXPECT_EQ(sync_now(), "0");
    for (const char* uid : {"vorna-gone", "again@example.org"}) {
        EXPECT_EQ(get_status(href_in(work, uid)), 404) << uid;
        EXPECT_FALSE(shown().contains(uid)) << uid;
    }
    EXPECT_EQ(count("SELECT count(*) FROM deleted_events WHERE server_pending = 1"), 0);
}

// Deleting a meeting that another device changed since the last sync.
TEST_F(CaldavSync, ADeletionHoldsForACopyChangedOnTheServer) {
    link_anna();
    put(work, {"vorna-edited", "Встреча"});
    EXPECT_EQ(sync_now(), "1");
    // Changes the server's copy after the sync, so the etag in the store now belongs to an older
    // version.
    put(work, {"vorna-edited", "Встреча позже", kNow + 2 * kDay});
    auto changed = run_dav(caldav::caldav_get_event(client("anna"), href_in(work, "vorna-edited")));
    ASSERT_TRUE(changed.ok());
    // Makes sure the test has its starting point: the stored etag is neither empty nor the current
    // one. With equal etags the deletion would go through without meeting a conflict.
    ASSERT_EQ(count("SELECT count(*) FROM events WHERE uid = 'vorna-edited' AND etag != '' AND etag != '" +
                    changed->etag + "'"),
              1);
    // The command itself reaches the server: the copy is gone and nothing is pending, with no sync
    // in between.
    ASSERT_EQ(answer_text(call("delete_event", {{"accountId", kAnna}, {"uid", "vorna-edited"}})), "null");
    EXPECT_EQ(get_status(href_in(work, "vorna-edited")), 404);
    EXPECT_EQ(count("SELECT count(*) FROM deleted_events WHERE server_pending = 1"), 0);
}

// A copy no longer at the href the store knew (moved to another calendar, or
// never stored here) is looked for by UID in every calendar of the link; a
// single instance's deletion asks for its series UID and clears its own row.
TEST_F(CaldavSync, ADeletionFindsTheCopyByUidInAnotherCalendar) {
    link_anna();
    struct Case {
        std::string row_uid;
        std::string server_uid;
        bool stored_href;
    };
    // The first copy has a stored href in work although it lies in home. The second row names one
    // instance, and the part before "#" is what the server knows. The third has no href at all.
    const std::vector<Case> cases{{"vorna-moved", "vorna-moved", true},
                                  {"vorna-series#20330520T100000Z", "vorna-series", true},
                                  {"vorna-never-synced", "vorna-never-synced", false}};
    for (const auto& c : cases) {
        put(home, {c.server_uid, "Перенесённая встреча"});
        const auto href = c.stored_href ? std::optional(href_in(work, c.server_uid)) : std::nullopt;
        // Taken after put() and released at the end of each round, so the lock is not held during
        // a request to the server.
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO deleted_events (account_id, uid, href, etag, at, server_pending, start) "
                                  "VALUES (?1, ?2, ?3, 'old', 1, 1, 0)",
                                  {kAnna, c.row_uid, href}));
    }
    // A bystander in the other calendar: the search by UID must leave it alone, and it is the
    // single event that the sync then counts.
    put(work, {"vorna-kept", "Остаётся"});
    EXPECT_EQ(sync_now(), "1");
    for (const auto& c : cases) EXPECT_EQ(get_status(href_in(home, c.server_uid)), 404) << c.row_uid;
    EXPECT_EQ(get_status(href_in(work, "vorna-kept")), 200);
    EXPECT_EQ(count("SELECT count(*) FROM deleted_events WHERE server_pending = 1"), 0);
}

// Nothing to find on the server is no failure: the deletion is done.
TEST_F(CaldavSync, ADeletionWhoseEventNeverReachedTheServerIsCleared) {
    link_anna();
    {
        // A pending deletion with no href, for a uid the server has never seen. It must not stay
        // pending, or each later sync would look for it again.
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO deleted_events (account_id, uid, at, server_pending, start) "
                                  "VALUES (?1, 'vorna-local', 1, 1, ?2)",
                                  {kAnna, kNow + kDay}));
    }
    EXPECT_EQ(sync_now(), "0");
    EXPECT_EQ(count("SELECT count(*) FROM deleted_events WHERE server_pending = 1"), 0);
}

TEST_F(CaldavSync, ACalendarSwitchedOffTakesItsEventsAlong) {
    link_anna();
    put(work, {"work@example.org", "Работа"});
    // 170 days ahead is still inside the 180 days that shown() asks for, so its absence later is
    // due to the switch and not to the range.
    put(home, {"home@example.org", "Дом", kNow + 170 * kDay});
    EXPECT_EQ(sync_now(), "2");

    // Turns the calendar off and makes it the default in one call; the two settings are
    // independent, as the list below confirms.
    const auto answer =
        call("caldav_set_calendar", {{"accountId", kAnna}, {"href", home}, {"enabled", false}, {"isDefault", true}});
    ASSERT_EQ(answer_text(answer), "null");
    EXPECT_EQ(shown(), (std::map<std::string, std::string>{{"work@example.org", "Работа"}}));
    // work was linked first, so finding home at index 0 shows that the list is ordered by the
    // default and not by the order of linking.
    const auto calendars = links()[0]["calendars"];
    ASSERT_EQ(calendars.size(), 2u);
    EXPECT_EQ(calendars[0]["href"], home);  // the default comes first
    EXPECT_EQ(calendars[0]["enabled"], false);
    EXPECT_EQ(calendars[0]["isDefault"], true);
    EXPECT_EQ(calendars[1]["isDefault"], false);

    // Switching the calendar on again brings its event back by itself, since sync_now() is not
    // called before the view is read.
    ASSERT_EQ(answer_text(call("caldav_set_calendar",
                               {{"accountId", kAnna}, {"href", home}, {"enabled", true}, {"isDefault", true}})),
              "null");
    EXPECT_EQ(shown().size(), 2u);
}

// Four links with four outcomes in one pass: success, a refused password, a server that cannot be
// reached, and one switched off. The two pauses checked at the end belong to the unreachable link
// alone, so a refused password is not tried again.
TEST_F(CaldavSync, EveryEnabledLinkIsSyncedAndAFailingOneGetsItsStatus) {
    for (const char* id : {"custom:bad@example.org", "custom:away@example.org", "custom:off@example.org"})
        add_account(id, std::string(id).substr(7));
    link_anna();
    link("custom:bad@example.org", server->url(), "wrong", {{"/bad@example.org/c/", "К", ""}});
    link("custom:away@example.org", "http://127.0.0.1:" + std::to_string(closed_port()), "secret",
         {{"/away/c/", "К", ""}});
    // Its address is dead as well, so trying this link would overwrite the status set below and
    // add pauses of its own.
    link("custom:off@example.org", "http://127.0.0.1:" + std::to_string(closed_port()), "secret",
         {{"/off/c/", "К", ""}});
    {
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("UPDATE caldav SET enabled = 0, status = 'прежний' WHERE account_id = "
                                  "'custom:off@example.org'"));
    }
    put(work, {"a@example.org", "Встреча А"});
    put(home, {"b@example.org", "Встреча Б"});

    // Both of Anna's events are counted although two other links fail in the same pass.
    EXPECT_EQ(sync_now(), "2");
    // Only the beginning of this text is fixed; of the detail that follows, the test checks no
    // more than the closing bracket.
    const std::string away = "временно нет связи с календарём — повторю автоматически (календарь: нет соединения с "
                             "сервером календаря";
    struct Expected {
        std::string id;
        std::string status;  // for the link that cannot be reached, its beginning
        std::int64_t last_sync;
    };
    // In the order the accounts were added, which is the order the links are expected in. lastSync
    // stays 0 for a link that has not succeeded once.
    const std::vector<Expected> expected{
        {kAnna, "", kNow},
        {"custom:bad@example.org", "авторизация: календарь не принял адрес или пароль", 0},
        {"custom:away@example.org", away, 0},
        {"custom:off@example.org", "прежний", 0},  // switched off: not tried, not touched
    };
    const auto listed = links();
    // Fatal on purpose: the loop below indexes listed by the length of expected.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& want = expected[i];
        EXPECT_EQ(listed[i]["accountId"], want.id);
        const auto status = listed[i]["status"].get<std::string>();
        if (want.status == away)
            EXPECT_TRUE(status.starts_with(away) && status.ends_with(")")) << status;
        else
            EXPECT_EQ(status, want.status) << want.id;
        EXPECT_EQ(listed[i]["lastSync"], want.last_sync) << want.id;
    }
    // The unreachable server was asked three times, after 2 and 4 seconds.
    EXPECT_EQ(clock->pauses(), (std::vector<time::WaitClock::Duration>{std::chrono::seconds(2), std::chrono::seconds(4)}));
}

TEST_F(CaldavSync, TheCalendarViewsRefreshSyncsBeforeItTellsTheViewToReload) {
    link_anna();
    put(work, {"view@example.org", "Из обновления"});
    // "true" says that the refresh ran and was not held back by the gate. The event is in the view
    // afterwards without a call to sync_now().
    EXPECT_EQ(answer_text(call("calendar_refresh")), "true");
    EXPECT_EQ(shown()["view@example.org"], "Из обновления");
    EXPECT_EQ(shell.payloads("calendar-updated").size(), 1u);
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
}

// The five-minute refresh runs the same pass; only its calendar step is taken
// here, the mailbox steps would go to IMAP servers this test has not.
TEST_F(CaldavSync, TheFiveMinuteRefreshSyncsTheCalendars) {
    link_anna();
    put(home, {"pass@example.org", "Из фонового прохода"});
    startup::RefreshSteps steps;
    // Takes the real calendar step out of the application's own list of steps. The check that
    // follows keeps a missing step from being mistaken for one that did nothing.
    steps.caldav_sync_all = startup::refresh_steps().caldav_sync_all;
    ASSERT_TRUE(steps.caldav_sync_all);
    // Waits until the pass has finished, so the view and the link can be read right after it.
    runtime.block_on(startup::run_refresh_pass(app, steps));
    EXPECT_EQ(shown()["pass@example.org"], "Из фонового прохода");
    EXPECT_EQ(links()[0]["lastSync"], kNow);
}

TEST_F(CaldavSync, DisconnectingKeepsTheLettersMeetingsAndOwnEventsAsLocalOnes) {
    link_anna();
    // One event of each kind: known to the server alone, with an own "vorna-" uid, and, once
    // message_id is set below, one that came by letter.
    put(work, {"server-only@example.org", "Только на сервере"});
    put(work, {"vorna-own", "Своя"});
    put(work, {"boss-2@example.org", "Из письма"});
    EXPECT_EQ(sync_now(), "3");
    {
        auto conn = state->store().lock();
        // Set after the sync, because an event that came in from the server has no letter of its
        // own.
        ASSERT_TRUE(conn->execute("UPDATE events SET message_id = 7 WHERE uid = 'boss-2@example.org'"));
    }
    ASSERT_EQ(answer_text(call("caldav_disconnect", {{"accountId", kAnna}})), "null");
    EXPECT_EQ(shown(), (std::map<std::string, std::string>{{"boss-2@example.org", "Из письма"}, {"vorna-own", "Своя"}}));
    // The two that stay are cut loose from the server: neither an href nor a calendar may be left
    // pointing at a link that no longer exists.
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE href IS NOT NULL OR calendar IS NOT NULL"), 0);
    EXPECT_EQ(links().size(), 0u);
    EXPECT_EQ(*secrets::vault_get_string(vault, std::string("caldav:") + kAnna), std::nullopt);
}

}  // namespace
}  // namespace vrk::test
