// Meeting reminders end to end in the application: the reminder loop's meeting
// step (desktop notice texts, the "meeting-reminder" payload, a failed step
// holding back the letters and tasks) and the commands the reminder cards call
// (event_get, snooze_event, mute_event) through the command table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "app/startup/meeting_reminders.hpp"
#include "app/startup/reminder_loop.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/proposals/task_store.hpp"
#include "core/time/unix_time.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/mail/mail_store_fixture.hpp"

using namespace vrk;

namespace {

using Notices = std::vector<std::pair<std::string, std::string>>;

TEST(MeetingNotice, TheTitleCountsMinutesFromTwoOnAndTheBodyNamesHowToGetThere) {
    // A link wins over a room: with both set, the body says "онлайн" and leaves the room out.
    // Below two minutes the title stops counting, and a meeting already begun, at -3, reads the
    // same as one starting now. An empty summary still leaves the separator in front of "онлайн".
    const struct {
        std::int64_t mins;
        const char* summary;
        const char* url;
        const char* location;
        const char* title;
        const char* body;
    } cases[] = {
        {10, "Бюджет", "https://meet.example.org/b", "Переговорная", "Через 10 мин: встреча", "Бюджет · онлайн"},
        {2, "Бюджет", "", "Переговорная", "Через 2 мин: встреча", "Бюджет · Переговорная"},
        {1, "Бюджет", "", "", "Встреча начинается", "Бюджет"},
        {0, "", "https://meet.example.org/b", "", "Встреча начинается", " · онлайн"},
        {-3, "Бюджет", "", "", "Встреча начинается", "Бюджет"},
    };
    for (const auto& c : cases) {
        calendar::EventReminder r;
        r.mins = c.mins;
        r.summary = c.summary;
        r.url = c.url;
        r.location = c.location;
        EXPECT_EQ(startup::meeting_notice(r), std::make_pair(std::string(c.title), std::string(c.body))) << c.mins;
    }
}

class MeetingReminders : public ::testing::Test {
protected:
    // The commands find their state through the application, while cycle passes it directly.
    // Registering the same object makes a snooze or mute visible to the next cycle.
    MeetingReminders() { app.managed().manage(state); }

    void add_meeting(const std::string& uid, std::int64_t start, std::int64_t end) {
        calendar::Event e;
        e.uid = uid;
        e.summary = "Бюджет";
        e.start = start;
        e.end = end;
        e.location = "Переговорная 3";
        e.organizer = "boss@example.org";
        e.organizer_name = "Ольга Петрова";
        e.attendees = {"a@example.org"};
        ASSERT_TRUE(calendar::upsert_event(state->store(), "a1", e).ok());
    }

    // Runs a single cycle at the given moment, so the tests step through time without the loop's
    // waiting.
    void cycle(std::int64_t now) {
        app.runtime().block_on(startup::run_reminder_cycle(app.app(), *state, now));
    }

    // The order of these members matters: the state is built from the mail store's handle, and
    // members are destroyed in reverse, so the application goes first and the store last.
    test::MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    test::TestApp app{commands::application_commands()};
};

TEST_F(MeetingReminders, AFailedMeetingStepHoldsTheTasksBackUntilTheNextCycleThatReadsTheMeetings) {
    constexpr std::int64_t kNow = 1'800'000'000;
    // The meeting starts in 570 seconds, so the cycle at kNow + 30 sees 540 seconds left, the nine
    // minutes in the notice. The task is already a minute overdue at kNow, so only the failed
    // meeting step can hold it back.
    add_meeting("m-1", kNow + 570, kNow + 4170);
    proposals::TaskFields task;
    task.kind = "todo";
    task.title = "Позвонить в банк";
    task.remind_at = kNow - 60;
    ASSERT_TRUE(proposals::save_task(state->store(), std::nullopt, task, kNow - 3600).ok());

    // Renaming the table makes reading the meetings fail but keeps the rows, so renaming it back
    // restores them as they were.
    mail.exec("ALTER TABLE events RENAME TO events_away");
    cycle(kNow);
    EXPECT_EQ(app.shell().notices(), Notices{});
    EXPECT_EQ(app.shell().events(), (std::vector<std::pair<std::string, std::string>>{}));

    mail.exec("ALTER TABLE events_away RENAME TO events");
    // The first of these cycles sends both reminders, and the second must add nothing.
    cycle(kNow + 30);
    cycle(kNow + 60);
    EXPECT_EQ(app.shell().notices(), (Notices{{"Через 9 мин: встреча", "Бюджет · Переговорная 3"},
                                              {"Напоминание о задаче", "Позвонить в банк"}}));
    // The meeting's event comes before the task's, as its step runs first. The payload gives the
    // organizer's name rather than the address, and the number of attendees rather than their
    // list.
    EXPECT_EQ(app.shell().events().at(0),
              std::make_pair(std::string("meeting-reminder"),
                             std::string(R"({"accountId":"a1","uid":"m-1","summary":"Бюджет","start":1800000570,)"
                                         R"("end":1800004170,"location":"Переговорная 3","url":"",)"
                                         R"("organizer":"Ольга Петрова","attendees":1,"mins":9})")));
    EXPECT_EQ(app.shell().events().size(), 2u);
}

TEST_F(MeetingReminders, TheCardsCommandsReadSnoozeAndMuteOneMeeting) {
    // The commands take no time argument, so the meeting has to be placed around the real clock.
    // It began a minute ago and is still running.
    const std::int64_t now = time::unix_seconds_now();
    add_meeting("m-2", now - 60, now + 3600);

    // A moved occurrence stored under its own key does not stand for the meeting,
    // even when it starts earlier.
    calendar::Event moved;
    // The event keeps the meeting's uid inside its data while its row is keyed "m-2#1". The row is
    // written with plain SQL so that the two can differ.
    moved.uid = "m-2";
    moved.summary = "Бюджет (перенос)";
    moved.start = now - 7200;
    moved.end = now - 3600;
    moved.recurrence_id = now + 86'400;
    ASSERT_TRUE(state->store()
                    .lock()
                    ->execute("INSERT INTO events (account_id, uid, data, start, end_at, status) "
                              "VALUES ('a1', 'm-2#1', ?1, ?2, ?3, 'confirmed')",
                              {moved.to_json(), moved.start, moved.end})
                    .ok());

    const auto got = test::answered(app, "event_get", {{"accountId", "a1"}, {"uid", "m-2"}});
    EXPECT_EQ(got["accountId"], "a1");
    EXPECT_EQ(got["event"]["summary"], "Бюджет");
    EXPECT_EQ(got["also"], json::Value::array());
    // The same uid under another account is not found, and the answer is null rather than an
    // error.
    EXPECT_EQ(test::answered(app, "event_get", {{"accountId", "a2"}, {"uid", "m-2"}}), nullptr);

    // A running meeting snoozed for no time is reminded at the next check, once.
    EXPECT_EQ(test::answered(app, "snooze_event", {{"accountId", "a1"}, {"uid", "m-2"}, {"minutes", 0}}), nullptr);
    // Snoozing an unknown meeting also answers null and leaves nothing behind for the cycles below
    // to report.
    EXPECT_EQ(test::answered(app, "snooze_event", {{"accountId", "a1"}, {"uid", "none"}, {"minutes", 5}}), nullptr);
    cycle(now + 1);
    cycle(now + 31);
    EXPECT_EQ(app.shell().notices(), (Notices{{"Встреча начинается", "Бюджет · Переговорная 3"}}));

    // A mute of its start holds against any later snooze.
    EXPECT_EQ(test::answered(app, "mute_event", {{"accountId", "a1"}, {"uid", "m-2"}, {"start", now - 60}}), nullptr);
    // Minus one minute would be due at once, so the silent cycle that follows is the work of the
    // mute and not of a snooze still running.
    EXPECT_EQ(test::answered(app, "snooze_event", {{"accountId", "a1"}, {"uid", "m-2"}, {"minutes", -1}}), nullptr);
    cycle(now + 61);
    EXPECT_EQ(app.shell().notices().size(), 1u);

    // The start must be a whole number and must be present: text, a fraction and a missing value
    // are each refused.
    for (const auto& bad : {json::Value{{"accountId", "a1"}, {"uid", "m-2"}, {"start", "0"}},
                            json::Value{{"accountId", "a1"}, {"uid", "m-2"}, {"start", 1.5}},
                            json::Value{{"accountId", "a1"}, {"uid", "m-2"}}})
        EXPECT_FALSE(test::refused(app, "mute_event", bad).empty()) << bad.dump();
    EXPECT_FALSE(test::refused(app, "snooze_event", {{"accountId", "a1"}, {"uid", 7}, {"minutes", 5}}).empty());
    // The connection is held from here to the end of the test, so every command and cycle has to
    // come before it.
    auto conn = state->store().lock();
    auto mute = conn->query_row("SELECT mute_start FROM events WHERE uid = 'm-2'", {},
                                [](const store::Row& r) { return r.integer(0); });
    ASSERT_TRUE(mute.ok());
    // The mute keeps the start it was given: neither the later snooze nor the refused calls have
    // changed it.
    EXPECT_EQ(*mute, now - 60);
}

}  // namespace
