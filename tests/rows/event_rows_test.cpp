// Event rows: what an upsert resets, what a confirmed edit keeps, snoozing, the
// own local events due for upload, event files, and folding one meeting shown
// by several accounts into one calendar item.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/calendar/event_rows.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;
using calendar::CalendarEvent;
using calendar::Event;

namespace {

// Builds a timed event with a fixed sequence of 2, so a test can tell the sequence it wrote from
// the 7 or 0 its seeded row held. Fields not set here keep the defaults of Event.
Event meeting(std::string uid, std::int64_t start, std::int64_t end, std::string summary = "Планёрка") {
    Event e;
    e.uid = std::move(uid);
    e.summary = std::move(summary);
    e.start = start;
    e.end = end;
    e.sequence = 2;
    return e;
}

class EventRows : public ::testing::Test {
protected:
    store::Store& store() { return mail_.store(); }
    test::MailStore& mail() { return mail_; }

    // Returns the account 'a1' row as strings in the order of the SELECT, so tests can compare a
    // whole row at once or pick a column by index: 1 is response, 11 is snooze_until. NULL reads
    // as "-" in href, etag and calendar and as 0 in message_id, which makes a cleared column
    // visible. A change to the column order shifts those indexes in the tests.
    std::vector<std::string> event_row(const std::string& uid) {
        auto conn = store().lock();
        auto row = conn->query_row(
            "SELECT status, response, sequence, start, end_at, COALESCE(href, '-'), COALESCE(etag, '-'), "
            "COALESCE(calendar, '-'), COALESCE(message_id, 0), notified, hidden, snooze_until, mute_start, orphan "
            "FROM events WHERE account_id = 'a1' AND uid = ?1",
            {uid}, [](const store::Row& r) {
                std::vector<std::string> out{r.text(0), r.text(1)};
                for (int i = 2; i < 14; ++i) {
                    // Columns 5 to 7 are href, etag and calendar, the text ones after status and
                    // response; the rest are integers turned into strings.
                    if (i >= 5 && i <= 7)
                        out.push_back(r.text(i));
                    else
                        out.push_back(std::to_string(r.integer(i)));
                }
                return out;
            });
        EXPECT_TRUE(row.ok()) << row.error().text();
        return row.ok() ? *row : std::vector<std::string>{};
    }

private:
    test::MailStore mail_;
};

// The seeded row holds a value unlike the expected one in each checked column, so a column the
// upsert forgot to reset would show. The stored sequence 7 gives way to the event's lower 2, which
// means the upsert takes the new sequence as it is and does not keep the higher one.
TEST_F(EventRows, UpsertMakesTheEventLocalAcceptedAndUnsnoozed) {
    mail().exec(
        "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, message_id, response, notified, "
        "hidden, href, etag, calendar, snooze_until, mute_start, orphan) VALUES ('a1', 'vorna-1', '{}', 1, 2, "
        "'cancelled', 7, 5, 'declined', 1, 1, '/cal/1.ics', 'e1', 'work', 999, 3, 1)");
    const Event e = meeting("vorna-1", 1000, 4600);
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", e).ok());
    EXPECT_EQ(event_row("vorna-1"), (std::vector<std::string>{"confirmed", "accepted", "2", "1000", "4600", "-", "-",
                                                              "-", "0", "0", "0", "0", "0", "0"}));
    // The row columns are only part of the event, so the JSON in data is parsed back and compared
    // with the whole event that went in.
    auto conn = store().lock();
    auto data = conn->query_row("SELECT data FROM events WHERE uid = 'vorna-1'", {},
                                [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(Event::from_json(*data).value(), e);
}

// In contrast to an upsert, the edit goes over a row whose response, href, hidden flag and snooze
// must survive, while status, sequence and times come from the event: 'cancelled' turns to
// "confirmed", 0 to 2, and 1..2 to 1000..2000. The etag and calendar were never seeded, so their
// "-" only shows that nothing was put there.
TEST_F(EventRows, ConfirmedEditKeepsResponseServerAndFlags) {
    mail().exec(
        "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, response, hidden, href, "
        "snooze_until) VALUES ('a1', 'm1', '{}', 1, 2, 'cancelled', 0, 'tentative', 1, '/cal/m1.ics', 50)");
    ASSERT_TRUE(calendar::confirm_event_update(store(), "a1", meeting("m1", 1000, 2000)).ok());
    EXPECT_EQ(event_row("m1"), (std::vector<std::string>{"confirmed", "tentative", "2", "1000", "2000", "/cal/m1.ics",
                                                         "-", "-", "0", "0", "1", "50", "0", "0"}));

    // Confirming an edit of a uid that has no row succeeds without inserting one, so the count
    // stays at the single seeded row.
    ASSERT_TRUE(calendar::confirm_event_update(store(), "a1", meeting("unknown", 1, 2)).ok());
    EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM events"), 1);
}

// The uid "s1#1" begins with the series uid, so a response matched by prefix rather than by the
// exact uid would change both rows.
TEST_F(EventRows, AnAnswerTouchesTheSeriesAloneAndIsPutBackOnlyWhileItStands) {
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", meeting("s1", 1000, 2000)).ok());
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", meeting("s1#1", 1000, 2000)).ok());
    ASSERT_TRUE(calendar::set_event_response(store(), "a1", "s1", "declined").ok());
    EXPECT_EQ(event_row("s1")[1], "declined");
    EXPECT_EQ(event_row("s1#1")[1], "accepted");

    // A newer answer stored meanwhile is not overwritten by the put-back of an older one.
    ASSERT_TRUE(calendar::set_event_response(store(), "a1", "s1", "tentative").ok());
    // The fourth argument is the answer expected to stand, the fifth the one to restore. The row
    // holds "tentative", not "declined", so nothing is written and the call still succeeds.
    ASSERT_TRUE(calendar::put_back_event_response(store(), "a1", "s1", "declined", "accepted").ok());
    EXPECT_EQ(event_row("s1")[1], "tentative");
    // Here the expected answer does stand, so the earlier one is restored, and an empty response
    // is a legal value to go back to.
    ASSERT_TRUE(calendar::put_back_event_response(store(), "a1", "s1", "tentative", "").ok());
    EXPECT_EQ(event_row("s1")[1], "");
}

// The span is in minutes and the clock in seconds: 10000 + 15 * 60 = 10900. The count starts from
// the given now, not from the event's start at 1000.
TEST_F(EventRows, SnoozeHoldsTheReminderFromNow) {
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", meeting("m1", 1000, 2000)).ok());
    ASSERT_TRUE(calendar::snooze_event(store(), "a1", "m1", 15, 10'000).ok());
    EXPECT_EQ(event_row("m1")[11], "10900");
    // A negative span is not clamped to zero: 10000 - 5 * 60 = 9700, a moment already past.
    ASSERT_TRUE(calendar::snooze_event(store(), "a1", "m1", -5, 10'000).ok());
    EXPECT_EQ(event_row("m1")[11], "9700");
    // An absurd span holds the reminder for good instead of wrapping into the past.
    ASSERT_TRUE(calendar::snooze_event(store(), "a1", "m1", INT64_MAX / 2, 10'000).ok());
    EXPECT_EQ(event_row("m1")[11], std::to_string(INT64_MAX));
    // Snoozing a uid without a row is a success that changes nothing, not an error.
    ASSERT_TRUE(calendar::snooze_event(store(), "a1", "nothing", 5, 10'000).ok());
}

// The window is 100 to 200 with both edges exclusive: an event is listed when it starts before 200
// and ends after 100. So 50..101 is in, while 50..100 and 200..250 are out. Uids starting with
// "vorna-" or "proposal-" are listed here, "invite-" is not, and a row whose data is not JSON is
// left out without failing the whole call.
TEST_F(EventRows, VisibleEventsAreOwnLocalAndOverlapTheWindow) {
    struct Row {
        const char* uid;
        std::int64_t start;
        std::int64_t end;
        const char* extra;  // further columns as "column = value" updates
        bool listed;
    };
    const Row rows[] = {
        {"vorna-inside", 150, 160, "", true},
        {"proposal-overlaps-start", 50, 101, "", true},
        {"vorna-ends-at-start", 50, 100, "", false},
        {"vorna-starts-at-end", 200, 250, "", false},
        {"vorna-hidden", 150, 160, "hidden = 1", false},
        {"vorna-on-server", 150, 160, "href = '/x.ics'", false},
        {"vorna-cancelled", 150, 160, "status = 'cancelled'", false},
        {"invite-from-outside", 150, 160, "", false},
        {"vorna-broken", 150, 160, "data = 'not json'", false},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(calendar::upsert_event(store(), "a1", meeting(r.uid, r.start, r.end)).ok());
        // The extra column is written after the upsert because the upsert resets hidden, href and
        // status; set earlier, these values would be lost and the row would be listed.
        if (*r.extra) mail().exec(std::string("UPDATE events SET ") + r.extra + " WHERE uid = '" + r.uid + "'");
    }
    // This uid would qualify in every other respect, so its absence from the expected set checks
    // the account filter.
    ASSERT_TRUE(calendar::upsert_event(store(), "a2", meeting("vorna-other-account", 150, 160)).ok());

    auto listed = calendar::visible_events(store(), "a1", 100, 200);
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    // Comparing sets leaves the order of the listing open and names both missing and surplus uids
    // in a failure.
    std::set<std::string> uids;
    for (const auto& e : *listed) {
        uids.insert(e.event.uid);
        EXPECT_EQ(e.response, "accepted");
    }
    std::set<std::string> expected;
    for (const auto& r : rows)
        if (r.listed) expected.insert(r.uid);
    EXPECT_EQ(uids, expected);
}

// The blob starts with a zero byte, so content treated as a C string would come back empty. A
// missing file is a successful call with an empty optional, which callers must tell apart from a
// failed query.
TEST_F(EventRows, EventFileIsReadOrMissing) {
    mail().exec(
        "INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES ('a1', 'm1', 'f1', "
        "'план.pdf', 'application/pdf', X'00FF10', 1)");
    auto file = calendar::event_file(store(), "a1", "m1", "f1");
    ASSERT_TRUE(file.ok()) << file.error().text();
    ASSERT_TRUE(file->has_value());
    EXPECT_EQ(**file, (calendar::EventFile{"план.pdf", "application/pdf", {0x00, 0xFF, 0x10}}));

    auto missing = calendar::event_file(store(), "a1", "m1", "f2");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
}

// The uid joins account and start, such as "a-36000" and "b-36149", so copies from two accounts
// differ in uid and can fold only by title and times.
CalendarEvent item(std::string account, std::string summary, std::int64_t start, std::int64_t end,
                   std::string conference = "", std::string response = "", bool all_day = false) {
    CalendarEvent c;
    c.account_id = std::move(account);
    c.event.uid = c.account_id + "-" + std::to_string(start);
    c.event.summary = std::move(summary);
    c.event.start = start;
    c.event.end = end;
    c.event.all_day = all_day;
    c.event.conference = std::move(conference);
    c.response = std::move(response);
    return c;
}

// Each case is merged with "План-ерка" from 10:00 to 11:00. Titles match on letters regardless of
// case, spaces and punctuation, but ё and е stay different. Times behave as if rounded to the
// nearest five minutes: 36149 goes to 36000 and folds, 36150 goes to 36300 and does not. Start,
// end and the all-day flag must all agree.
TEST(MergeDuplicateEvents, SameTitleLettersAndRoundedTimesFold) {
    const std::int64_t ten = 36'000;
    struct Case {
        const char* what;
        CalendarEvent second;
        bool folds;
    };
    const Case cases[] = {
        {"case, spacing and punctuation", item("b", "планерка!!  ", ten + 149, ten + 3600), true},
        {"start 10:02:29", item("b", "Планерка", ten + 149, ten + 3600), true},
        {"start 10:02:30", item("b", "Планерка", ten + 150, ten + 3600), false},
        {"end rounds apart", item("b", "Планерка", ten, ten + 3600 + 150), false},
        {"е against ё", item("b", "Планёрка", ten, ten + 3600), false},
        {"all-day against timed", item("b", "Планерка", ten, ten + 3600, "", "", true), false},
        {"another letter", item("b", "Планерки", ten, ten + 3600), false},
    };
    for (const auto& c : cases) {
        const auto merged = calendar::merge_duplicate_events({item("a", "План-ерка", ten, ten + 3600), c.second});
        EXPECT_EQ(merged.size(), c.folds ? 1u : 2u) << c.what;
    }
}

// The item with a conference link wins even over an answered one, a response decides between
// equals, and the first item stays on a full tie. The accounts that lose are collected in also. In
// the last case "a" appears twice but is listed once.
TEST(MergeDuplicateEvents, ConferenceThenResponseWinsAndOthersGoToAlso) {
    struct Case {
        const char* what;
        std::vector<CalendarEvent> items;
        std::string winner;
        std::vector<std::string> also;
    };
    const Case cases[] = {
        {"link wins when later", {item("a", "Созвон", 0, 600), item("b", "Созвон", 0, 600, "https://m/1")}, "b", {"a"}},
        {"link wins when first",
         {item("a", "Созвон", 0, 600, "https://m/1"), item("b", "Созвон", 0, 600, "", "accepted")},
         "a",
         {"b"}},
        {"both linked, response wins",
         {item("a", "Созвон", 0, 600, "https://m/1"), item("b", "Созвон", 0, 600, "https://m/2", "accepted")},
         "b",
         {"a"}},
        {"neither linked nor answered, first stays",
         {item("a", "Созвон", 0, 600), item("b", "Созвон", 0, 600)},
         "a",
         {"b"}},
        {"three accounts, each once",
         {item("a", "Созвон", 0, 600), item("b", "Созвон", 0, 600, "", "accepted"), item("a", "Созвон", 0, 600),
          item("c", "Созвон", 0, 600, "https://m/1")},
         "c",
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        const auto merged = calendar::merge_duplicate_events(c.items);
        ASSERT_EQ(merged.size(), 1u) << c.what;
        EXPECT_EQ(merged[0].account_id, c.winner) << c.what;
        auto also = merged[0].also;
        // Sorted because the order of also is not part of what is checked here.
        std::sort(also.begin(), also.end());
        EXPECT_EQ(also, c.also) << c.what;
    }

    // Items keep the places of their first appearance.
    const auto merged = calendar::merge_duplicate_events(
        {item("a", "Первая", 0, 600), item("a", "Вторая", 0, 600), item("b", "Первая", 0, 600, "https://m")});
    ASSERT_EQ(merged.size(), 2u);
    // The linked copy from "b" arrives last, yet it takes index 0, where the "a" copy of the same
    // meeting stood. "Вторая" has the same times but another title, so it stays separate and keeps
    // its place behind.
    EXPECT_EQ(merged[0].account_id, "b");
    EXPECT_EQ(merged[1].event.summary, "Вторая");
}

}  // namespace
