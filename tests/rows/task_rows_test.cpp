// Task rows: done and open again (seen by the task sync), reminders handed out
// once per reminder time, and the front end's notification mark (not synced).
#include <gtest/gtest.h>

#include "core/proposals/task_rows.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;

namespace {

// Puts tasks into the table by SQL, calls the proposals functions on them, and reads back the task
// row and the sum of its sync counters. Asking for due reminders changes state: a task handed out
// is marked notified and is missing from the next answer, so the order of the calls within a test
// matters. A sync counter that stands still shows a local change, and one that grows shows a
// change meant for the sync.
constexpr std::int64_t kNow = 1'700'000'000;

class TaskRows : public ::testing::Test {
protected:
    store::Store& store() { return mail_.store(); }
    test::MailStore& mail() { return mail_; }

    std::int64_t task(const std::string& title, const std::string& status, std::optional<std::int64_t> remind_at,
                      int notified = 0, double position = 0) {
        auto conn = store().lock();
        // The connection stays locked until the row id is read, so no other insert through the
        // store can come between the two.
        auto done = conn->execute(
            "INSERT INTO tasks (kind, title, status, created_at, remind_at, notified, position) VALUES ('todo', ?1, "
            "?2, 1, ?3, ?4, ?5)",
            {title, status, remind_at, notified, position});
        EXPECT_TRUE(done.ok()) << done.error().text();
        return conn->last_insert_rowid();
    }

    // Not a plain read: each call uses up the reminders it returns.
    std::vector<std::string> due_titles(std::int64_t now) {
        auto due = proposals::due_task_reminders(store(), now);
        EXPECT_TRUE(due.ok()) << due.error().text();
        std::vector<std::string> titles;
        if (due.ok())
            for (const auto& t : *due) titles.push_back(t.title);
        return titles;
    }

    // COALESCE gives 0 for a task without sync entries, because SUM over no rows is NULL. Tests
    // compare with an earlier value rather than with a fixed number.
    std::int64_t sync_seq(std::int64_t id) {
        return test::scalar(
            store(), "SELECT COALESCE(SUM(local_seq), 0) FROM task_sync_entries WHERE task_id = " + std::to_string(id));
    }

private:
    test::MailStore mail_;
};

TEST_F(TaskRows, RemindersAreHandedOutOncePerReminderTime) {
    // Inserted first but with position 2, so an answer in order of insertion or id would fail the
    // check below.
    const std::int64_t on_time = task("в срок", "open", kNow, 0, 2);
    task("раньше", "open", kNow - 3600, 0, 1);
    // One second past kNow: absent at kNow and present at kNow + 1, which shows that a reminder is
    // due at its exact second.
    task("через секунду", "open", kNow + 1);
    task("сделана", "done", kNow - 10);
    task("уже напомнили", "open", kNow - 10, 1);
    task("без напоминания", "open", std::nullopt);

    // In task-list order: by position.
    EXPECT_EQ(due_titles(kNow), (std::vector<std::string>{"раньше", "в срок"}));
    EXPECT_TRUE(due_titles(kNow).empty());
    EXPECT_EQ(due_titles(kNow + 1), (std::vector<std::string>{"через секунду"}));
    EXPECT_TRUE(due_titles(kNow + 100'000).empty());

    // Changing the reminder time re-arms it; marking a reminded task done and
    // open again does not.
    mail().exec("UPDATE tasks SET remind_at = remind_at + 60, notified = 0 WHERE title = 'раньше'");
    ASSERT_TRUE(proposals::set_task_status(store(), on_time, true, kNow).ok());
    ASSERT_TRUE(proposals::set_task_status(store(), on_time, false, kNow).ok());
    EXPECT_EQ(due_titles(kNow + 100'000), (std::vector<std::string>{"раньше"}));
}

TEST_F(TaskRows, RemindersDoNotTouchTheTaskSync) {
    const std::int64_t id = task("напомнить", "open", kNow);
    // Taken after the insert, so whatever the insert itself added is not counted.
    const std::int64_t before = sync_seq(id);
    EXPECT_EQ(due_titles(kNow).size(), 1u);
    ASSERT_TRUE(proposals::set_task_notified_at(store(), id, kNow + 5).ok());
    EXPECT_EQ(sync_seq(id), before);
    auto conn = store().lock();
    EXPECT_EQ(test::scalar(*conn, "SELECT notified_at FROM tasks WHERE id = " + std::to_string(id)), kNow + 5);
    // The table holds one task, so no WHERE is needed. Handing out the reminder set notified, and
    // neither call touched status or done_at.
    EXPECT_EQ(test::scalar(*conn, "SELECT status = 'open' AND done_at IS NULL AND notified = 1 FROM tasks"), 1);
}

TEST_F(TaskRows, DoneAndOpenAgainAreSyncedChanges) {
    const std::int64_t id = task("отчёт", "open", std::nullopt);
    const std::int64_t start = sync_seq(id);
    auto state = [&] {
        // The dash stands for a NULL done_at, which would otherwise turn the whole string into
        // NULL.
        return test::scalar<std::string>(*store().lock(), "SELECT status || ':' || COALESCE(done_at, '-') FROM tasks");
    };

    ASSERT_TRUE(proposals::set_task_status(store(), id, true, kNow).ok());
    EXPECT_EQ(state(), "done:" + std::to_string(kNow));
    // Marking a done task done again is not ignored: done_at moves to the later time and the
    // change counts for the sync. With the reopening that makes three steps, hence start + 3.
    ASSERT_TRUE(proposals::set_task_status(store(), id, true, kNow + 9).ok());
    EXPECT_EQ(state(), "done:" + std::to_string(kNow + 9));
    ASSERT_TRUE(proposals::set_task_status(store(), id, false, kNow + 20).ok());
    EXPECT_EQ(state(), "open:-");
    EXPECT_EQ(sync_seq(id), start + 3);

    // An id without a row is accepted as a success by both functions.
    ASSERT_TRUE(proposals::set_task_status(store(), 999, true, kNow).ok());
    ASSERT_TRUE(proposals::set_task_notified_at(store(), 999, kNow).ok());
}

}  // namespace
