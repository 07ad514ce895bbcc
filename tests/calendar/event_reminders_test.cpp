// Which meetings are reminded of at a moment, each once: the ten minutes ahead,
// snoozes and mutes, occurrences of series, declined, hidden and cancelled
// events, copies of one meeting and cancellations that came as other events,
// and a restart of the store that repeats nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/calendar/event_reminders.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/json/writer.hpp"
#include "tests/mail/mail_store_fixture.hpp"

using namespace vrk;

namespace {

// The JSON expected further down spells this value out as 1800000000, and 1800001800 for the end
// half an hour later, so changing it means changing that text too.
constexpr std::int64_t T = 1'800'000'000;  // a meeting's start
constexpr std::int64_t kDay = 86'400;

// The case table fills these fields by position, so a new field belongs at the end. The defaults
// describe a plain confirmed one-hour meeting of account a1.
struct Stored {
    std::string uid;
    std::int64_t start;  // relative to T
    std::string summary = "Планёрка";
    std::string rrule = "";
    std::string columns = "";  // further "column = value" settings of the row
    std::string account = "a1";
    bool all_day = false;
};

void put(test::MailStore& mail, const Stored& s) {
    calendar::Event e;
    // A row may hold "s#1", one instance of the series "s", while its JSON keeps the plain "s".
    // Without a '#', find gives npos and substr keeps the whole uid.
    e.uid = s.uid.substr(0, s.uid.find('#'));
    e.summary = s.summary;
    e.start = T + s.start;
    e.end = e.start + 3600;
    e.all_day = s.all_day;
    e.rrule = s.rrule;
    auto conn = mail.store().lock();
    auto put = conn->execute("INSERT INTO events (account_id, uid, data, start, end_at, status) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed')",
                             {s.account, s.uid, e.to_json(), e.start, e.end});
    ASSERT_TRUE(put.ok()) << put.error().text();
    if (!s.columns.empty()) {
        // The settings are pasted into the statement as SQL text, while the uid and account are
        // bound. The update follows the insert so that it can override the 'confirmed' written
        // there.
        auto set = conn->execute("UPDATE events SET " + s.columns + " WHERE uid = ?1 AND account_id = ?2",
                                 {s.uid, s.account});
        ASSERT_TRUE(set.ok()) << set.error().text();
    }
}

// "uid start mins" of each reminder, the start relative to T.
std::vector<std::string> due(store::Store& store, std::int64_t now) {
    // Asking also records what was given out, so the same moment asked twice gives a reminder and
    // then nothing. A failed call is reported here and yields an empty list, so a step that
    // expects no reminders still fails.
    auto found = calendar::due_event_reminders(store, now);
    EXPECT_TRUE(found.ok()) << found.error().text();
    std::vector<std::string> out;
    if (found.ok())
        for (const auto& r : *found) out.push_back(r.uid + " " + std::to_string(r.start - T) + " " + std::to_string(r.mins));
    return out;
}

using Act = std::function<void(store::Store&)>;
// Steps of one case run in order on one store, and what an earlier step reminded, snoozed or muted
// still counts in the later ones.
struct Step {
    std::int64_t now;  // relative to T
    std::vector<std::string> reminded;
    Act before = nullptr;  // what the user did just before this check
};

// The snooze falls due at the moment of asking plus the minutes: snooze("m", 5, -3000) comes back
// at -2700, and snooze("m", 61, 0) at 3660, past the end at 3600. The lambda captures copies
// because it runs long after this call has returned.
Act snooze(std::string uid, std::int64_t minutes, std::int64_t at) {
    return [=](store::Store& s) { ASSERT_TRUE(calendar::snooze_event(s, "a1", uid, minutes, T + at).ok()); };
}
// The start names the occurrence being muted. In the daily series mute("s", 0) silences today's
// and leaves the one at 86400, and mute("m", 5) does not silence a meeting that starts at 0.
Act mute(std::string uid, std::int64_t start) {
    return [=](store::Store& s) { ASSERT_TRUE(calendar::mute_event(s, "a1", uid, T + start).ok()); };
}

// Most checks are at -570, nine and a half minutes ahead, which is reported as 10 because minutes
// are rounded up. The window takes in a start exactly 600 seconds away and leaves out one equal to
// the present moment. Copies of a meeting are matched by title without case or punctuation and by
// starts up to 300 seconds apart: "Бюджет, Q3!" and "бюджет q3" give one reminder, while 301
// seconds give two.
TEST(EventReminders, EachMeetingIsRemindedOnceInTheTenMinutesBeforeItsStartAndAsTheUserAsked) {
    const std::string daily = "FREQ=DAILY";
    const struct {
        const char* what;
        std::vector<Stored> rows;
        std::vector<Step> steps;
    } cases[] = {
        {"nine and a half minutes ahead, once", {{"m", 0}}, {{-570, {"m 0 10"}}, {-570, {}}, {-60, {}}}},
        {"a day away", {{"m", kDay}}, {{-570, {}}}},
        {"the window's edges", {{"edge", 600}, {"now", 0}}, {{0, {"edge 600 10"}}}},
        {"declined, hidden, orphaned, cancelled",
         {{"d", 0, "Планёрка", "", "response = 'declined'"},
          {"h", 0, "Обед", "", "hidden = 1"},
          {"o", 0, "Звонок", "", "orphan = 1"},
          {"c", 0, "Отчёт", "", "status = 'cancelled'"}},
         {{-570, {}}}},
        {"an orphaned series is still reminded",
         {{"s", -3 * kDay, "Планёрка", daily, "orphan = 1"}},
         {{-570, {"s 0 10"}}}},
        {"an all-day event is marked and never reminded",
         {{"a", 0, "Отпуск", "", "", "a1", true}},
         {{-570, {}}, {-570, {}, snooze("a", 0, -571)}}},
        {"a snooze while it runs comes back once",
         {{"m", 0}},
         {{-570, {"m 0 10"}}, {60, {}, snooze("m", 2, 0)}, {120, {"m 0 -2"}}, {150, {}}}},
        {"a snooze falling after the end gives nothing",
         {{"m", 0}},
         {{-570, {"m 0 10"}}, {3600 + 60, {}, snooze("m", 61, 0)}}},
        {"an early snooze takes the own reminder's place",
         {{"m", 0}},
         {{-2700, {"m 0 45"}, snooze("m", 5, -3000)}, {-570, {}}}},
        {"a mute of the start holds, also against a snooze",
         {{"m", 0}},
         {{-570, {}, mute("m", 0)}, {-300, {}, snooze("m", 0, -301)}}},
        {"a mute of another start clears the snooze only",
         {{"m", 0}},
         {{-570, {"m 0 10"}, mute("m", 5)}, {-300, {}, [](store::Store& s) {
              // This snooze would fall due at -510, before the check at -300. The mute has to come
              // second, since clearing the waiting snooze is what the case is about.
              snooze("m", 1, -570)(s);
              mute("m", 5)(s);
          }}}},
        {"a muted occurrence is skipped, the next one reminded",
         {{"s", -3 * kDay, "Планёрка", daily}},
         {{-570, {}, mute("s", 0)}, {kDay - 570, {"s 86400 10"}}, {kDay - 540, {}}}},
        {"a series found by both passes is reminded once", {{"s", 0, "Планёрка", daily}}, {{-570, {"s 0 10"}}}},
        {"two invitations of one meeting 300 seconds apart",
         {{"x1", 0, "Бюджет, Q3!"}, {"x2", 300, "бюджет q3", "", "", "a2"}},
         {{-300, {"x1 0 5"}}}},
        {"two meetings 301 seconds apart",
         {{"x1", 0, "Бюджет"}, {"x2", 301, "Бюджет", "", "", "a2"}},
         {{-299, {"x1 0 5", "x2 301 10"}}}},
        {"cancelled through another event with like words",
         {{"m", 0, "Обсуждение бюджета проекта"},
          {"cancel", 120, "Отмена: обсуждение бюджета", "", "status = 'cancelled'", "a2"}},
         {{-570, {}}, {120, {}, snooze("m", 0, 119)}}},
        {"a cancelled instance suppresses the occurrence near it only",
         {{"s", -3 * kDay, "Планёрка", daily}, {"s#1", kDay, "Планёрка", "", "status = 'cancelled'"}},
         {{-570, {"s 0 10"}}, {kDay - 570, {}}}},
    };
    for (const auto& c : cases) {
        // A new store for each case, so reminders already given in one case cannot silence
        // another.
        test::MailStore mail;
        for (const auto& row : c.rows) put(mail, row);
        for (const auto& step : c.steps) {
            // The user's act comes ahead of the check and may carry its own earlier moment, such
            // as a snooze asked for at -3000 and checked at -2700.
            if (step.before) step.before(mail.store());
            EXPECT_EQ(due(mail.store(), T + step.now), step.reminded) << c.what << " at " << step.now;
        }
    }
}

// The three rows sit in three accounts, so they can be linked by title and time alone. The series
// began a day earlier and has an occurrence at 0, a minute from the cancelled copy, so neither
// meeting is reminded.
TEST(EventReminders, ACancelledCopyCancelsASingleMeetingButNeverASeries) {
    test::MailStore mail;
    put(mail, {"single", 0, "Совещание по закупкам"});
    put(mail, {"series", -kDay, "Совещание по закупкам", "FREQ=DAILY", "", "a2"});
    put(mail, {"cancelled", 60, "совещание по закупкам", "", "status = 'cancelled'", "a3"});
    EXPECT_EQ(due(mail.store(), T - 570), std::vector<std::string>{});
    auto conn = mail.store().lock();
    // The check above wrote to the table: the single meeting was stored as confirmed and now reads
    // cancelled. The series keeps its status, as one cancelled date must not end the others.
    auto statuses = conn->query_rows("SELECT uid || ' ' || status FROM events ORDER BY uid", {},
                                     [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(statuses.ok());
    EXPECT_EQ(*statuses, (std::vector<std::string>{"cancelled cancelled", "series confirmed", "single cancelled"}));
}

TEST(EventReminders, ARestartRepeatsNothingAndTheReminderCarriesTheMeeting) {
    test::MailStore mail;
    calendar::Event e;
    e.uid = "m";
    e.summary = "Бюджет";
    e.start = T;
    e.end = T + 1800;
    e.location = "Переговорная 3";
    e.url = "https://meet.example.org/b";
    e.organizer = "boss@example.org";
    e.attendees = {"a@example.org", "b@example.org"};
    ASSERT_TRUE(calendar::upsert_event(mail.store(), "a1", e).ok());

    // 545 seconds is a little over nine minutes and is still reported as 10.
    auto found = calendar::due_event_reminders(mail.store(), T - 545);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 1u);
    // The text is compared whole, so the order of members counts too. Attendees appear as a
    // number, and the organiser as an address while the event has no name for one.
    EXPECT_EQ(json::to_json_text(found->front()),
              R"({"accountId":"a1","uid":"m","summary":"Бюджет","start":1800000000,"end":1800001800,)"
              R"("location":"Переговорная 3","url":"https://meet.example.org/b","organizer":"boss@example.org",)"
              R"("attendees":2,"mins":10})");

    auto reopened = store::Store::open_file(mail.file());
    ASSERT_TRUE(reopened.ok());
    // At T - 540 the meeting is still inside the ten minutes, so the empty list comes from the
    // mark kept in the file and not from the clock.
    EXPECT_EQ(due(*reopened, T - 540), std::vector<std::string>{});

    // The organiser's name wins over the address when the event has one.
    e.uid = "n";
    e.organizer_name = "Ольга Петрова";
    // The event "n" has the title, start and account of "m", which was reminded earlier, and is
    // still expected to get its own reminder in a later check.
    ASSERT_TRUE(calendar::upsert_event(*reopened, "a1", e).ok());
    found = calendar::due_event_reminders(*reopened, T - 540);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().organizer, "Ольга Петрова");
}

}  // namespace
