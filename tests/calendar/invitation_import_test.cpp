// Invitation import over a real store: new invitations, updates by sequence,
// cancellations (by uid, of a server copy, by title), attendees' answers, the
// user's own answer, deleted meetings, shared mailboxes, chat-server rooms,
// that a second run changes nothing, and the meetings a letter is shown with.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/ics/ics_reader.hpp"
#include "core/calendar/invitation_import.hpp"
#include "tests/mail/mail_store_fixture.hpp"

using namespace vrk;
using calendar::Event;

namespace {

constexpr std::int64_t kNine = 1767247200;  // 2026-01-01 06:00 UTC, 09:00 in Moscow
constexpr std::int64_t kHour = 3600;

// Gives the UTC form with a trailing Z, so the reader needs no time zone: kNine becomes
// 20260101T060000Z. That is 16 characters, well inside the buffer.
std::string ical_utc(std::int64_t t) {
    const auto tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// The defaults describe one and the same meeting, so two letters built from it speak of one uid
// unless a test changes it. The end is a field of its own and does not follow the start: a test
// that moves one has to move the other.
struct Meeting {
    std::string uid = "m1@corp.ru";
    std::string summary = "Планирование бюджета";
    std::int64_t start = kNine;
    std::int64_t end = kNine + kHour;
    std::int64_t sequence = 0;
    std::string method = "REQUEST";
    std::vector<std::string> extra;  // further lines of the VEVENT
};

std::string ics_of(const Meeting& m) {
    std::string t = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:" + m.method + "\r\nBEGIN:VEVENT\r\nUID:" + m.uid +
                    "\r\nSEQUENCE:" + std::to_string(m.sequence) + "\r\nDTSTART:" + ical_utc(m.start) +
                    "\r\nDTEND:" + ical_utc(m.end) + "\r\nORGANIZER;CN=Пётр:mailto:boss@corp.ru\r\n";
    // An empty summary leaves the property out altogether, which is how the cancellation without a
    // title is made.
    if (!m.summary.empty()) t += "SUMMARY:" + m.summary + "\r\n";
    // The extra lines go in last but still inside the VEVENT, and each gets its line end here, so
    // callers pass them bare.
    for (const auto& line : m.extra) t += line + "\r\n";
    return t + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The columns of one events row that the import writes or must keep.
struct Row {
    // The status is held twice, in this column and inside the event's JSON. The cancellation tests
    // check both, because an import that wrote only one would leave them disagreeing.
    std::string status;
    std::int64_t sequence = 0;
    // Empty for a row that no letter has been tied to, such as one from put_event without a
    // message_id column.
    std::optional<std::int64_t> message_id;
    std::int64_t notified = 0;
    std::int64_t hidden = 0;
    std::string response;
    std::optional<std::string> href;
    Event event;
};

class InvitationImport : public ::testing::Test {
protected:
    store::Store& store() { return mail_.store(); }

    // Stores a letter in the given account and mailbox role, then fills in its calendar text, and
    // returns the message id that the import is expected to write into message_id. Nothing is
    // imported until import() is called, so a test can line up several letters first.
    std::int64_t letter(const Meeting& m, std::int64_t date, const std::string& account = "a1",
                        const std::string& role = "inbox") {
        test::SeedLetter seed;
        seed.account = account;
        seed.role = role;
        seed.date = date;
        const std::int64_t id = mail_.add(seed);
        auto conn = store().lock();
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros return without a value
        // and so do not fit a function that returns one.
        EXPECT_TRUE(conn->execute("UPDATE messages SET ics = ?2 WHERE id = ?1", {id, ics_of(m)}).ok());
        return id;
    }

    // Runs over the whole store, so letters from earlier calls are read again, and a test's later
    // counts include them. A failed run fails the test and gives 0; a test that wants the error
    // calls import_invitations itself.
    std::uint64_t import() {
        auto written = calendar::import_invitations(store());
        EXPECT_TRUE(written.ok()) << written.error().text();
        return written.ok() ? *written : 0;
    }

    void exec(const std::string& sql) { mail_.exec(sql); }

    // An events row written directly, as other writers of the table leave it.
    void put_event(const std::string& account, const std::string& key, const Event& e,
                   const std::string& extra_columns = "", const std::string& extra_values = "") {
        auto conn = store().lock();
        // The extra columns and values are pasted into the SQL as they are, so both must begin
        // with a comma and list the same number of items, such as ", href" with ", '/c/1.ics'".
        const std::string sql = "INSERT INTO events (account_id, uid, data, start, end_at, status, sequence" +
                                extra_columns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7" + extra_values + ")";
        auto done = conn->execute(sql, {account, key, e.to_json(), e.start, e.end, e.status, e.sequence});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

    // Gives nothing when the account has no such key, which is how the tests show that a meeting
    // was not stored.
    std::optional<Row> row(const std::string& account, const std::string& key) {
        auto conn = store().lock();
        auto rows = conn->query_rows(
            "SELECT status, sequence, message_id, notified, hidden, response, href, data FROM events "
            "WHERE account_id = ?1 AND uid = ?2",
            {account, key}, [](const store::Row& r) {
                // Filled by position, so the order of the SELECT list, of these reads and of Row's
                // fields has to stay the same. The event comes last and is set separately from the
                // data column.
                Row out{r.text(0), r.integer(1), r.opt_integer(2), r.integer(3), r.integer(4), r.text(5),
                        r.opt_text(6), {}};
                // Data that does not parse leaves a default event, so the comparison in the test
                // fails and shows it.
                auto e = Event::from_json(r.text(7));
                if (e) out.event = *e;
                return out;
            });
        EXPECT_TRUE(rows.ok());
        if (!rows.ok() || rows->empty()) return std::nullopt;
        return rows->front();
    }

    // Every events row in key order, all columns, to compare two runs.
    std::vector<std::string> table() {
        auto conn = store().lock();
        // In SQL, joining text with NULL gives NULL, so a single empty message_id or href would
        // wipe out the whole line. COALESCE turns those two into a dash. The ORDER BY makes two
        // readings comparable line by line.
        auto rows = conn->query_rows(
            "SELECT account_id || '|' || uid || '|' || data || '|' || start || '|' || end_at || '|' || status || '|' "
            "|| sequence || '|' || COALESCE(message_id, '-') || '|' || response || '|' || notified || '|' || hidden "
            "|| '|' || COALESCE(href, '-') FROM events ORDER BY account_id, uid",
            {}, [](const store::Row& r) { return r.text(0); });
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : std::vector<std::string>{};
    }

    std::int64_t event_count() { return static_cast<std::int64_t>(table().size()); }

    // A meeting as it stands in the calendar without a letter: confirmed, an hour long and with
    // the method PUBLISH. Its sequence is left at the event's default.
    Event local_meeting(std::string uid, std::string summary, std::int64_t start) {
        Event e;
        e.uid = std::move(uid);
        e.summary = std::move(summary);
        e.start = start;
        e.end = start + kHour;
        e.status = "confirmed";
        e.method = "PUBLISH";
        return e;
    }

    // gtest builds a new fixture for each test, so every test starts with its own store object.
    test::MailStore mail_;
};

TEST_F(InvitationImport, NewInvitationBecomesAnEventOfTheLettersAccount) {
    Meeting m;
    m.extra = {"DESCRIPTION:Ссылка https://telemost.yandex.ru/j/77"};
    const auto id = letter(m, 100, "a2");
    EXPECT_EQ(import(), 1u);

    const auto stored = row("a2", "m1@corp.ru");
    ASSERT_TRUE(stored);
    // The stored event must equal what the reader makes of the same text, so for a meeting not
    // seen before the import adds nothing of its own. The url comes from the link in the
    // description, since the letter has no URL line.
    EXPECT_EQ(stored->event, calendar::parse_ics(ics_of(m)).at(0));
    EXPECT_EQ(stored->event.url, "https://telemost.yandex.ru/j/77");
    EXPECT_EQ(stored->status, "confirmed");
    EXPECT_EQ(stored->message_id, id);
    EXPECT_EQ(stored->response, "");
    EXPECT_EQ(stored->hidden, 0);
    EXPECT_FALSE(row("a1", "m1@corp.ru"));
}

TEST_F(InvitationImport, SequenceDecidesWhichVersionStays) {
    Meeting v2;
    v2.sequence = 2;
    v2.summary = "Версия два";
    Meeting v1 = v2;
    v1.sequence = 1;
    v1.summary = "Версия один";
    letter(v2, 100);
    letter(v1, 200);  // older version arriving later
    // Of the two letters only the one with sequence 2 is written. The later date of the other does
    // not help it, because sequence is compared before arrival.
    EXPECT_EQ(import(), 1u);
    EXPECT_EQ(row("a1", "m1@corp.ru")->event.summary, "Версия два");

    Meeting again = v2;
    again.summary = "Версия два, уточнение";
    const auto id = letter(again, 300);
    // An equal sequence does replace the stored version. The run reads all three letters again:
    // sequence 2 is applied, sequence 1 is passed over and the newer sequence 2 is applied, hence
    // 2. The number counts applied letters, not changed rows.
    EXPECT_EQ(import(), 2u);
    EXPECT_EQ(row("a1", "m1@corp.ru")->event.summary, "Версия два, уточнение");
    // The row points to the letter whose version it now holds, not to the one that first created
    // it.
    EXPECT_EQ(row("a1", "m1@corp.ru")->message_id, id);
}

TEST_F(InvitationImport, UpdatesClearReminderAndHiddenMarksOnlyWhenTheyShould) {
    Meeting m;
    m.sequence = 1;
    letter(m, 100);
    import();
    // Puts the row in the state it has after a reminder, after the user hid and answered it, and
    // with a server address. No WHERE is needed, as the table holds one row here.
    exec("UPDATE events SET notified = 1, hidden = 1, response = 'accepted', href = '/cal/m1.ics'");

    Meeting same = m;  // same sequence, same time: both marks stay
    same.summary = "Планирование бюджета (зал 2)";
    letter(same, 200);
    import();
    auto r = row("a1", "m1@corp.ru");
    EXPECT_EQ(r->notified, 1);
    EXPECT_EQ(r->hidden, 1);

    // This letter raises the sequence and moves the time by an hour, so the meeting needs a new
    // reminder and has to be seen again. The user's answer and the server address do not depend on
    // the version and must survive the rewrite.
    Meeting moved = m;  // higher sequence, new time
    moved.sequence = 2;
    moved.start += kHour;
    moved.end += kHour;
    letter(moved, 300);
    import();
    r = row("a1", "m1@corp.ru");
    EXPECT_EQ(r->notified, 0);
    EXPECT_EQ(r->hidden, 0);
    EXPECT_EQ(r->response, "accepted");
    EXPECT_EQ(r->href, "/cal/m1.ics");
    EXPECT_EQ(r->event.start, kNine + kHour);
}

TEST_F(InvitationImport, CancellationOfAStoredMeeting) {
    Meeting m;
    letter(m, 100);
    Meeting cancel = m;
    cancel.method = "CANCEL";
    cancel.sequence = 1;
    letter(cancel, 200);
    // Both letters count, the invitation and then the cancellation with its higher sequence. The
    // row is kept and marked, not removed.
    EXPECT_EQ(import(), 2u);
    const auto r = row("a1", "m1@corp.ru");
    EXPECT_EQ(r->status, "cancelled");
    EXPECT_EQ(r->event.status, "cancelled");
}

TEST_F(InvitationImport, CancellationUnderAnotherUidCancelsSameMeetingsByTitle) {
    // Each row differs from the cancellation in one respect. This one is 200 seconds off, which
    // still counts as the same time; the next has another title at the same time, then comes one
    // hours later, and the last belongs to another account.
    put_event("a1", "local-1", local_meeting("local-1", "Планирование бюджета", kNine + 200));
    put_event("a1", "local-2", local_meeting("local-2", "Отпуск", kNine));
    put_event("a1", "local-3", local_meeting("local-3", "Бюджет: планирование", kNine + 3 * kHour));
    put_event("a2", "local-4", local_meeting("local-4", "Планирование бюджета", kNine));
    Meeting cancel;
    cancel.uid = "other@corp.ru";
    cancel.method = "CANCEL";
    // Letter case and the exclamation mark must not matter when titles are compared.
    cancel.summary = "ПЛАНИРОВАНИЕ бюджета!";
    letter(cancel, 100);
    // A cancellation without a title must not match every meeting at its time. It starts together
    // with "Отпуск", which has to stay confirmed.
    Meeting untitled = cancel;
    untitled.uid = "untitled@corp.ru";
    untitled.summary = "";
    letter(untitled, 200);

    // The two are the cancellations stored under their own uids. Cancelling local-1 along the way
    // adds nothing to the count.
    EXPECT_EQ(import(), 2u);
    EXPECT_EQ(row("a1", "local-1")->status, "cancelled");
    EXPECT_EQ(row("a1", "local-1")->event.status, "cancelled");  // the calendar shows it cancelled too
    EXPECT_EQ(row("a1", "local-2")->status, "confirmed");
    EXPECT_EQ(row("a1", "local-3")->status, "confirmed");  // starts three hours later
    EXPECT_EQ(row("a2", "local-4")->status, "confirmed");  // another account
    EXPECT_EQ(row("a1", "other@corp.ru")->status, "cancelled");
    EXPECT_EQ(row("a1", "untitled@corp.ru")->status, "cancelled");
}

TEST_F(InvitationImport, ServerCopyIsNotStoredTwice) {
    // The same meeting came from the calendar server under another uid, a
    // little later; a second one already names its letter.
    put_event("a1", "srv-1", local_meeting("srv-1", "Бюджет — планирование", kNine + 60), ", href", ", '/c/1.ics'");
    // This copy already has message_id 999, so the test can tell filling an empty link from
    // overwriting one: srv-1 gets the letter's id, srv-2 keeps 999.
    put_event("a1", "srv-2", local_meeting("srv-2", "Отчёт", kNine + 5 * kHour),
              ", href, message_id", ", '/c/2.ics', 999");
    Meeting m;
    const auto id = letter(m, 100);
    Meeting second;
    second.uid = "m2@corp.ru";
    // Titles need not be equal for a server copy: here the letter's title has one word more than
    // the stored "Отчёт", and the first pair differs in word order and ending.
    second.summary = "Отчёт квартала";
    second.start = kNine + 5 * kHour;
    second.end = second.start + kHour;
    second.method = "CANCEL";
    letter(second, 200);

    // Nothing is counted, although both rows change: one gets a link to its letter and the other
    // is cancelled. The letters' own uids must get no rows, or the calendar would show each
    // meeting twice.
    EXPECT_EQ(import(), 0u);
    EXPECT_FALSE(row("a1", "m1@corp.ru"));
    EXPECT_FALSE(row("a1", "m2@corp.ru"));
    EXPECT_EQ(row("a1", "srv-1")->message_id, id);
    EXPECT_EQ(row("a1", "srv-1")->status, "confirmed");
    EXPECT_EQ(row("a1", "srv-2")->message_id, 999);
    EXPECT_EQ(row("a1", "srv-2")->status, "cancelled");
    EXPECT_EQ(row("a1", "srv-2")->event.status, "cancelled");
}

TEST_F(InvitationImport, AnswersMergeIntoTheOrganisersEvent) {
    Event own = local_meeting("m1@corp.ru", "Планирование бюджета", kNine);
    own.replies = {{"x@corp.ru", "needs-action"}, {"y@corp.ru", "accepted"}};
    put_event("a1", "m1@corp.ru", own);
    Meeting reply;
    reply.method = "REPLY";
    reply.extra = {"ATTENDEE;PARTSTAT=DECLINED:mailto:X@corp.ru"};
    letter(reply, 100);
    Meeting occurrence = reply;  // an answer about one occurrence goes to the meeting
    // No row exists for this occurrence, so the answer has to fall back to the row under the plain
    // uid instead of creating a new one.
    occurrence.extra = {"RECURRENCE-ID:" + ical_utc(kNine + 86400), "ATTENDEE;PARTSTAT=TENTATIVE:mailto:z@corp.ru"};
    letter(occurrence, 200);

    EXPECT_EQ(import(), 0u);
    const auto r = row("a1", "m1@corp.ru");
    // The order is part of the check. The old entry of x is taken out and the new one put at the
    // end, so {x, y} becomes {y, x}, and then z, who was not listed, is added after them.
    EXPECT_EQ(r->event.replies, (std::vector<std::pair<std::string, std::string>>{
                                    {"y@corp.ru", "accepted"}, {"x@corp.ru", "declined"}, {"z@corp.ru", "tentative"}}));
    EXPECT_EQ(r->event.summary, "Планирование бюджета");
    EXPECT_EQ(event_count(), 1);
}

TEST_F(InvitationImport, UsersOwnAnswerFromAnotherDeviceBecomesTheResponse) {
    mail_.mailbox("a2", "inbox");  // the account a2@corp.ru
    put_event("a2", "m1@corp.ru", local_meeting("m1@corp.ru", "Планирование бюджета", kNine));
    put_event("a2", "m1@corp.ru#1767333600", local_meeting("m1@corp.ru", "Планирование бюджета", kNine + 86400));
    // Shares its beginning with the meeting's uid but is another meeting. Occurrence rows must be
    // found by the uid followed by "#", not by a bare prefix.
    put_event("a2", "m1@corp.ru2", local_meeting("m1@corp.ru2", "Другое", kNine));
    // Sets a known empty answer in all three rows, so any value found later was written by the
    // import.
    exec("UPDATE events SET response = ''");
    Meeting reply;
    reply.method = "REPLY";
    reply.extra = {"ATTENDEE;PARTSTAT=Accepted:mailto:A2@Corp.RU"};
    letter(reply, 100, "a1");  // the answer was copied to another account's mailbox
    Meeting undecided = reply;
    // A later NEEDS-ACTION is no answer and must not wipe out the accepted one.
    undecided.extra = {"ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:a2@corp.ru"};
    letter(undecided, 200, "a1");

    import();
    EXPECT_EQ(row("a2", "m1@corp.ru")->response, "accepted");
    EXPECT_EQ(row("a2", "m1@corp.ru#1767333600")->response, "accepted");
    EXPECT_EQ(row("a2", "m1@corp.ru2")->response, "");
}

TEST_F(InvitationImport, DeletedMeetingsStayDeleted) {
    // One entry names a whole meeting, the other a single occurrence of a series, with the
    // occurrence's time after the "#". 1767333600 is kNine plus one day.
    exec("INSERT INTO deleted_events (account_id, uid, at) VALUES ('a1', 'gone@corp.ru', 1), "
         "('a1', 'series@corp.ru#1767333600', 1)");
    Meeting gone;
    gone.uid = "gone@corp.ru";
    letter(gone, 100);
    Meeting gone_update = gone;
    gone_update.sequence = 5;
    // Neither a higher sequence nor an occurrence of its own may bring a deleted meeting back; the
    // entry for the plain uid covers its occurrences too.
    gone_update.extra = {"RECURRENCE-ID:" + ical_utc(kNine + 86400)};
    letter(gone_update, 200);
    Meeting gone_cancel = gone;
    gone_cancel.method = "CANCEL";
    letter(gone_cancel, 300);

    Meeting series;
    series.uid = "series@corp.ru";
    series.extra = {"RRULE:FREQ=DAILY"};
    letter(series, 400);
    for (std::int64_t day : {1, 2}) {
        Meeting occurrence;
        occurrence.uid = "series@corp.ru";
        // Each occurrence is moved an hour from its planned time. Its key must come from
        // RECURRENCE-ID and not from the new start, or day 1 would get another key and slip past
        // the deletion entry.
        occurrence.start = kNine + day * 86400 + kHour;
        occurrence.end = occurrence.start + kHour;
        occurrence.extra = {"RECURRENCE-ID:" + ical_utc(kNine + day * 86400)};
        letter(occurrence, 500 + day);
    }

    EXPECT_EQ(import(), 2u);
    EXPECT_EQ(table().size(), 2u);
    EXPECT_TRUE(row("a1", "series@corp.ru"));
    EXPECT_FALSE(row("a1", "series@corp.ru#1767333600"));
    EXPECT_TRUE(row("a1", "series@corp.ru#1767420000"));
}

TEST_F(InvitationImport, SharedMailboxLettersAreSkipped) {
    Meeting m;
    // Only the role differs in kind from the second letter: a shared mailbox of the same account
    // gives no event, while its sent folder does.
    letter(m, 100, "a1", "shared:boss@corp.ru");
    Meeting own;
    own.uid = "own@corp.ru";
    letter(own, 200, "a1", "sent");
    EXPECT_EQ(import(), 1u);
    EXPECT_FALSE(row("a1", "m1@corp.ru"));
    EXPECT_TRUE(row("a1", "own@corp.ru"));
}

TEST_F(InvitationImport, NewVersionKeepsTheChatRoomOfAStoredEvent) {
    Event room = local_meeting("m1@corp.ru", "Планирование бюджета", kNine);
    room.conference = "!abc:chat.corp.ru";
    room.url = "https://chat.corp.ru/room/abc";
    // The room is known only to the row of a2, and the letter arrives in a1. The new row must
    // therefore take the room from an event with the same uid in another account.
    put_event("a2", "m1@corp.ru", room);
    Meeting m;
    letter(m, 100);
    import();
    const auto r = row("a1", "m1@corp.ru");
    EXPECT_EQ(r->event.conference, "!abc:chat.corp.ru");
    EXPECT_EQ(r->event.url, "https://chat.corp.ru/room/abc");

    Meeting with_link = m;
    with_link.sequence = 1;
    // A link in the letter itself wins over the kept one, but the room's identifier stays, so the
    // two fields are carried over independently.
    with_link.extra = {"URL:https://zoom.us/j/5"};
    letter(with_link, 200);
    import();
    EXPECT_EQ(row("a1", "m1@corp.ru")->event.url, "https://zoom.us/j/5");
    EXPECT_EQ(row("a1", "m1@corp.ru")->event.conference, "!abc:chat.corp.ru");
}

TEST_F(InvitationImport, SecondRunChangesNothing) {
    // The rows and letters together take one run through several paths: a server copy, a
    // cancellation by title, an outdated version, answers and a new meeting.
    put_event("a1", "srv-1", local_meeting("srv-1", "Отчёт квартала", kNine + 5 * kHour), ", href", ", '/c/1.ics'");
    put_event("a1", "local-1", local_meeting("local-1", "Созвон с партнёрами", kNine + 2 * kHour));
    Meeting a;
    a.sequence = 2;
    letter(a, 100);
    Meeting older = a;
    older.sequence = 1;
    older.summary = "Старое";
    letter(older, 150);
    Meeting reply = a;
    reply.method = "REPLY";
    // The first address is a guest's, the second is the user's own in a1, so one letter leads both
    // to a merged answer and to the response column.
    reply.extra = {"ATTENDEE;PARTSTAT=ACCEPTED:mailto:x@corp.ru", "ATTENDEE;PARTSTAT=DECLINED:mailto:a1@corp.ru"};
    letter(reply, 200);
    Meeting to_server;
    to_server.uid = "q@corp.ru";
    to_server.summary = "Отчёт квартала";
    to_server.start = kNine + 5 * kHour;
    to_server.end = to_server.start + kHour;
    letter(to_server, 300);
    Meeting cancel;
    cancel.uid = "c@corp.ru";
    cancel.method = "CANCEL";
    cancel.summary = "Созвон с партнёрами";
    cancel.start = kNine + 2 * kHour;
    cancel.end = cancel.start + kHour;
    letter(cancel, 400);

    const auto first = import();
    const auto after_first = table();
    // The same letters are applied again and counted again, so the count repeats instead of
    // dropping to zero. What must not change is the table, compared over all its columns.
    EXPECT_EQ(import(), first);
    EXPECT_EQ(table(), after_first);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(row("a1", "m1@corp.ru")->response, "declined");
}

TEST_F(InvitationImport, ALettersMeetingsIncludeTheCopiesOfOtherMailboxesButNoHiddenOne) {
    Meeting m;
    const auto first = letter(m, 100, "a1");
    letter(m, 110, "a2");
    Meeting other;
    other.uid = "m2@corp.ru";
    other.start = kNine - kHour;
    other.end = kNine;
    const auto second = letter(other, 120, "a1");
    // Same uid as the letter's meeting but hidden by the user, so it must not be shown. The next
    // row starts at the same time under another uid and must not be drawn in either.
    put_event("a3", "m1@corp.ru", local_meeting("m1@corp.ru", "Копия с сервера", kNine), ", hidden", ", 1");
    put_event("a3", "m9@corp.ru", local_meeting("m9@corp.ru", "Чужая встреча", kNine));
    EXPECT_EQ(import(), 3u);

    const auto shown = calendar::events_for_message(store(), first);
    ASSERT_TRUE(shown.ok()) << shown.error().text();
    std::vector<std::string> accounts;
    for (const auto& e : *shown) {
        EXPECT_EQ(e.event.uid, "m1@corp.ru");
        accounts.push_back(e.account_id);
    }
    // The order of accounts is not part of what is checked, so it is evened out before the
    // comparison.
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(accounts, (std::vector<std::string>{"a1", "a2"}));

    const auto alone = calendar::events_for_message(store(), second);
    ASSERT_TRUE(alone.ok());
    ASSERT_EQ(alone->size(), 1u);
    EXPECT_EQ(alone->front().message_id, second);
    // A message id that no event knows gives an empty list, not an error.
    EXPECT_TRUE(calendar::events_for_message(store(), 424242)->empty());
}

TEST_F(InvitationImport, StoreErrorEndsTheRun) {
    Meeting m;
    letter(m, 100);
    // Takes away a table the import needs, so that the run fails inside the store after a valid
    // letter is already in place.
    exec("DROP TABLE deleted_events");
    auto written = calendar::import_invitations(store());
    ASSERT_FALSE(written.ok());
    // rfind with position 0 can match only at the very start, so this checks that the text begins
    // with the prefix.
    EXPECT_EQ(written.error().text().rfind("хранилище: ", 0), 0u) << written.error().text();
    EXPECT_EQ(event_count(), 0);
}

}  // namespace
