// Merging one calendar-server resource into the store: the user's answer read
// from the server copy (and passed to the user's other invited mailboxes),
// a local copy of the same meeting folded into the server's with its letter,
// answer and files, a deleted meeting not brought back, and the window's
// prune that keeps what a letter brought.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/calendar/ics/reply_ics.hpp"
#include "core/calendar/server_events.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::calendar {
namespace {

// Drives upsert_server_event and prune_calendar_range against a real store file and reads the
// outcome back with SQL. A test first puts local rows or deletion records in place, then merges
// calendar text built by ics() as if it came from Anna's server calendar. Both accounts belong to
// the same user, which lets a merge into one mailbox change the answer held by the other. The
// tests share kStart, so server and local copies of a meeting lie close enough in time to be
// matched.
constexpr const char* kAnna = "custom:anna@example.org";
constexpr const char* kWork = "custom:anna@work.org";
constexpr std::int64_t kStart = 2'000'000'000;

// The extra lines go in just before END:VEVENT, so each must bring its own line end or it would
// run into the next line.
std::string ics(const std::string& uid, const std::string& summary, const std::string& lines) {
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:" + ical_utc_stamp(kStart) +
           "\r\nDTEND:" + ical_utc_stamp(kStart + 3600) + "\r\nSUMMARY:" + summary + "\r\n" + lines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Gives each test a new database with two accounts of one user, and helpers that write and read
// rows directly, past the code under test.
class ServerEvents : public ::testing::Test {
  protected:
    ServerEvents() {
        auto opened = store::Store::open_file((dir.path() / "vrk.sqlite").string(), mail::store_open_hooks());
        EXPECT_TRUE(opened.ok());
        store = std::make_unique<store::Store>(std::move(*opened));
        EXPECT_TRUE(mail::insert_account(*store, kAnna, mail::MailProvider::Custom, "anna@example.org", "Анна"));
        EXPECT_TRUE(mail::insert_account(*store, kWork, mail::MailProvider::Custom, "anna@work.org", "Анна"));
    }

    // The account, calendar path and etag "tag" are fixed, while both mailboxes are passed as the
    // user's own. The result is the number of events written: 0 means the resource was skipped.
    Result<std::uint64_t> merge(const std::string& href, const std::string& text) {
        return upsert_server_event(*store, kAnna, "/cal/", {href, "tag", text},
                                   {{kAnna, "anna@example.org"}, {kWork, "anna@work.org"}});
    }

    // The connection is locked only until the helper returns, so a following merge can use the
    // store. A failed assertion leaves just this helper; the test itself goes on.
    void exec(const std::string& sql) {
        auto conn = store->lock();
        auto done = conn->execute(sql);
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
    // Writes a row with no href, which is what makes it local and not a server copy. The extra
    // columns and values are pasted into the statement, so both must start with a comma and agree
    // in number.
    void local(const std::string& account, const std::string& uid, const std::string& summary,
               const std::string& extra_columns = "", const std::string& extra_values = "") {
        Event e;
        e.uid = uid;
        e.summary = summary;
        e.start = kStart + 120;  // another calendar rounds the time a little
        e.end = kStart + 3600;
        auto conn = store->lock();
        auto put = conn->execute("INSERT INTO events (account_id, uid, data, start, end_at, status" + extra_columns +
                                     ") VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed'" + extra_values + ")",
                                 {account, uid, e.to_json(), e.start, e.end});
        ASSERT_TRUE(put.ok()) << put.error().text();
    }
    // Reads the first column of the first row. NULL and a missing row get words of their own, so
    // neither can pass for an answer that is stored but empty.
    std::string text(const std::string& sql) {
        auto conn = store->lock();
        auto row = conn->query_row(sql, {}, [](const store::Row& r) { return r.opt_text(0).value_or("NULL"); });
        return row ? *row : "no row";
    }

    // Declared before the store, so it is ready when the constructor opens the file and is
    // destroyed after the store.
    test::TempDir dir;
    std::unique_ptr<store::Store> store;
};

TEST_F(ServerEvents, TheUsersAnswerComesFromTheServerCopy) {
    struct Case {
        const char* what;
        std::string lines;
        std::string answer;       // of the mailbox whose calendar it is
        std::string work_answer;  // of the user's other mailbox, which holds the meeting too
    };
    const std::vector<Case> cases{
        {"the mailbox answered", "ATTENDEE;PARTSTAT=ACCEPTED:mailto:Anna@Example.org\r\n", "accepted", ""},
        {"the mailbox has not answered yet",
         "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:anna@example.org\r\nATTENDEE;PARTSTAT=DECLINED:mailto:anna@work.org\r\n",
         "", "declined"},
        {"only another mailbox of the user is invited", "ATTENDEE;PARTSTAT=TENTATIVE:mailto:anna@work.org\r\n",
         "tentative", "tentative"},
        {"the user organises", "ORGANIZER:mailto:anna@work.org\r\nATTENDEE:mailto:ivan@example.org\r\n", "accepted", ""},
        {"nobody is invited", "", "accepted", ""},
        {"others only", "ATTENDEE;PARTSTAT=ACCEPTED:mailto:ivan@example.org\r\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the uid m1, so rows of the previous case would change the outcome.
        exec("DELETE FROM events");
        // The other mailbox starts with an empty answer; a case that expects it empty therefore
        // shows that the merge left it alone.
        local(kWork, "m1", "Встреча", ", response", ", ''");
        auto written = merge("/cal/m1.ics", ics("m1", "Встреча", c.lines));
        ASSERT_TRUE(written.ok()) << written.error().text();
        // The count covers the merged event alone: it stays 1 even when the answer is also passed
        // to the work mailbox.
        EXPECT_EQ(*written, 1u);
        EXPECT_EQ(text("SELECT response FROM events WHERE account_id = 'custom:anna@example.org'"), c.answer);
        EXPECT_EQ(text("SELECT response FROM events WHERE account_id = 'custom:anna@work.org'"), c.work_answer);
    }
}

TEST_F(ServerEvents, ALocalCopyIsFoldedIntoTheServerCopy) {
    // The uids differ, so only title and time can link the copies. "Обзор квартала" and "обзор
    // КВАРТАЛА!" match once case, spacing and punctuation are set aside, and the starts are 120
    // seconds apart.
    local(kAnna, "vorna-local", "Обзор квартала", ", message_id, response", ", 42, 'tentative'");
    exec("INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES "
         "('custom:anna@example.org', 'vorna-local', 'f1', 'план.pdf', 'application/pdf', x'00', 1)");
    // The only attendee is a stranger, so the server copy holds no answer of the user's and the
    // local "tentative" has to survive.
    auto written = merge("/cal/srv.ics", ics("srv-1", "обзор  КВАРТАЛА!", "ATTENDEE:mailto:ivan@example.org\r\n"));
    ASSERT_TRUE(written.ok()) << written.error().text();
    EXPECT_EQ(text("SELECT group_concat(uid) FROM events"), "srv-1");
    EXPECT_EQ(text("SELECT message_id || ' ' || response || ' ' || href || ' ' || etag || ' ' || calendar FROM events"),
              "42 tentative /cal/srv.ics tag /cal/");
    // Files are tied to an event by account and uid, so the row must move to the new uid or the
    // file would be lost with the local copy.
    EXPECT_EQ(text("SELECT uid FROM event_files"), "srv-1");
}

TEST_F(ServerEvents, AMeetingDeletedHereIsNotBroughtBack) {
    exec("INSERT INTO deleted_events (account_id, uid, at, server_pending) VALUES ('custom:anna@example.org', 'gone', 5, 0)");
    auto written = merge("/cal/gone.ics", ics("gone", "Удалена", ""));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 0u);
    // group_concat over an empty table yields one NULL row, hence "NULL" and not "no row".
    EXPECT_EQ(text("SELECT group_concat(uid) FROM events"), "NULL");
    // The deletion record takes over the resource's href and etag, and server_pending turns from 0
    // to 1: the server still holds the meeting, so its deletion there is now due.
    EXPECT_EQ(text("SELECT href || ' ' || etag || ' ' || server_pending FROM deleted_events"), "/cal/gone.ics tag 1");
}

TEST_F(ServerEvents, ThePruneRemovesServerEventsAndKeepsWhatALetterBrought) {
    ASSERT_TRUE(merge("/cal/a.ics", ics("a", "Сервер", "")).ok());
    ASSERT_TRUE(merge("/cal/b.ics", ics("b", "Письмо", "")).ok());
    ASSERT_TRUE(merge("/cal/c.ics", ics("c", "Остаётся", "")).ok());
    // A message_id marks the event as brought by a letter, which is what sets b apart from a in
    // the prune.
    exec("UPDATE events SET message_id = 9 WHERE uid = 'b'");
    // All three events start inside this one-second window; the last argument lists the hrefs the
    // server still has, so a and b are gone from it.
    auto removed = prune_calendar_range(*store, kAnna, "/cal/", kStart, kStart + 1, {"/cal/c.ics"});
    ASSERT_TRUE(removed.ok());
    // Only a is deleted and counted. Event b stays but loses its href and becomes an orphan.
    EXPECT_EQ(*removed, 1u);
    // COALESCE is needed because joining a NULL href would make the whole text NULL, and
    // group_concat would silently skip b. The inner query fixes the order.
    EXPECT_EQ(text("SELECT group_concat(uid || ':' || COALESCE(href, '-') || ':' || orphan, ' ') FROM "
                   "(SELECT * FROM events ORDER BY uid)"),
              "b:-:1 c:/cal/c.ics:0");
}

}  // namespace
}  // namespace vrk::calendar
