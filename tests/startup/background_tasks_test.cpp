// The background work of set-up: the nine tasks start in their order with the
// trash purged between the seventh and the eighth, keeping what is 30 days old
// or younger; the contact-book task reports its count and the watch task puts
// every mailbox under watch; the kept files of deleted letters go; the refresh
// passes and their schedule. Also the configuration thread's stack and faults.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "app/letters/letter_files.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/startup/background_tasks.hpp"
#include "app/startup/configuration_thread.hpp"
#include "app/startup/mailbox_watchers.hpp"
#include "app/startup/refresh_loop.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/events/recording_sink.hpp"
#include "core/trash/trash_purge.hpp"
#include "platform/threads.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

class QuietShell final : public shell::WindowShell {
public:
    void deliver(std::string_view name, std::string_view payload) override { events.deliver(name, payload); }
    void restart() override {}
    std::optional<std::string> install_update(const shell::DownloadedUpdate&) override { return std::nullopt; }
    std::optional<std::string> open_link(const std::string&) override { return std::nullopt; }
    std::optional<std::string> notify(const std::string&, const std::string&) override { return std::nullopt; }
    events::RecordingSink events;
};

// A fixed present, passed in by the tests, makes the ages of trash items exact to the second.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;

class BackgroundTasks : public ::testing::Test {
protected:
    BackgroundTasks() {
        auto store = shell::open_application_store(data.path());
        // A constructor can't use ASSERT, which returns from the function, so a failed opening is
        // only noted here.
        EXPECT_TRUE(store.ok());
        state = std::make_shared<shell::AppState>(*store);
        managed.manage(state);
    }

    // A failed ASSERT leaves only this helper; the calling test runs on, already marked as failed.
    void put_trash(const std::string& title, std::int64_t deleted_at) {
        ASSERT_TRUE(state->store()
                        .lock()
                        ->execute("INSERT INTO trash (kind, title, data, deleted_at) VALUES ('task', ?1, '[]', ?2)",
                                  {title, deleted_at})
                        .ok());
    }
    std::vector<std::string> trash_titles() {
        // Sorted by title, so the expected lists don't depend on the order of insertion.
        auto titles = state->store().lock()->query_rows("SELECT title FROM trash ORDER BY title", {},
                                                         [](const store::Row& row) { return row.text(0); });
        EXPECT_TRUE(titles.ok());
        return titles.ok() ? *titles : std::vector<std::string>{};
    }

    test::TempDir data;
    std::shared_ptr<shell::AppState> state;
    shell::ManagedStates managed;
    QuietShell window;
    // Two workers and two blocking threads. The handle below is built from the runtime, the
    // managed states and the window, so it has to be declared after all three.
    shell::Runtime runtime{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::AppHandle app{runtime, managed, window};
};

TEST_F(BackgroundTasks, StartInOrderWithTheTrashPurgedBeforeTheEighth) {
    put_trash("29 дней", kNow - 29 * kDay);
    // The boundary case: an item exactly 30 days old stays, and only the one of 31 days is purged.
    put_trash("30 дней ровно", kNow - 30 * kDay);
    put_trash("31 день", kNow - 31 * kDay);

    auto tasks = startup::background_tasks();
    // Empty bodies keep the real work from running. They also give a body to tg_start, which has
    // none of its own and would otherwise be passed over, as the next test shows.
    for (auto& task : tasks) task.body = [](shell::AppHandle) -> boost::asio::awaitable<void> { co_return; };
    std::vector<std::pair<std::string, std::size_t>> started;  // name, trash items at that moment
    // The starter drops the coroutine without running it. Counting the trash at each call shows
    // when the purge happened relative to that task.
    startup::start_background_tasks(app, tasks, kNow, [&](std::string_view name, boost::asio::awaitable<void>) {
        started.emplace_back(name, trash_titles().size());
    });

    const std::vector<std::pair<std::string, std::size_t>> want = {
        {"tg_start", 3u},           {"connect_org_and_chats", 3u}, {"install_default_gateway", 3u},
        {"refresh_contacts_at_start", 3u}, {"switch_semantic_index", 3u}, {"watch_all_mailboxes", 3u},
        {"vip_and_reply_reminders", 3u},   {"meeting_and_task_reminders", 2u}, {"refresh_loop", 2u},
    };
    // The first seven tasks see all three items and the last two see two, so the purge ran after
    // the seventh start and before the eighth.
    EXPECT_EQ(started, want);
    EXPECT_EQ(trash_titles(), (std::vector<std::string>{"29 дней", "30 дней ровно"}));
}

TEST_F(BackgroundTasks, OnlyBuiltTasksStartAndAFailedPurgeDoesNotStopTheRest) {
    // Without its table the purge must fail, and the last two tasks still have to start.
    ASSERT_TRUE(state->store().lock()->exec_batch("DROP TABLE trash").ok());
    std::vector<std::string> started;
    startup::start_background_tasks(app, startup::background_tasks(), kNow,
                                    [&](std::string_view name, boost::asio::awaitable<void>) { started.emplace_back(name); });
    // Eight of the nine tasks: tg_start has no body and is left out.
    EXPECT_EQ(started, (std::vector<std::string>{"connect_org_and_chats", "install_default_gateway", "refresh_contacts_at_start",
                                                 "switch_semantic_index", "watch_all_mailboxes", "vip_and_reply_reminders", "meeting_and_task_reminders",
                                                 "refresh_loop"}));
    // Confirms that the purge really does fail on this store; otherwise the list above would prove
    // nothing about a failure.
    EXPECT_FALSE(trash::purge_trash_before(state->store(), kNow).ok());
}

TEST_F(BackgroundTasks, TheContactBookReportsItsCountOrOnlyLogsAFailure) {
    test::LogCapture log("vrk_lib::background");
    runtime.block_on(startup::refresh_contacts_at_start(app));
    // The payload is the count as JSON text, and the contact book of a new store is empty.
    EXPECT_EQ(window.events.payloads("contacts-updated"), std::vector<std::string>{"0"});

    ASSERT_TRUE(state->store().lock()->exec_batch("DROP TABLE contacts").ok());
    runtime.block_on(startup::refresh_contacts_at_start(app));
    // The one event is still that of the first run.
    EXPECT_EQ(window.events.payloads("contacts-updated").size(), 1u) << "no event after a failure";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info книга контактов: 0");
    // Only the beginning is compared, since the rest is the store's own error text.
    EXPECT_TRUE(lines[1].starts_with("warning книга контактов: хранилище: ")) << lines[1];
}

TEST_F(BackgroundTasks, KeptFilesOfLettersNoLongerStoredGoAtStart) {
    auto files = std::make_shared<letters::LetterFileServices>();
    // Points the letter files at a folder inside the test's data. The service must be managed
    // before the task runs, because the task gets nothing but the application handle.
    files->local_folder = [this]() -> Result<std::filesystem::path> { return data.path() / "local"; };
    managed.manage(files);
    std::filesystem::create_directories(data.path() / "local" / "raw");
    // The store holds no letters, so this kept file belongs to none and has to go.
    std::ofstream(data.path() / "local" / "raw" / "17.eml") << "From: a@b.c\r\n\r\nold";
    test::LogCapture log("vrk_lib::background");
    runtime.block_on(startup::prune_letter_files_at_start(app));
    EXPECT_FALSE(std::filesystem::exists(data.path() / "local" / "raw" / "17.eml"));
    // One line with the number of files removed.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info файлы писем: удалено 1"});
}

TEST_F(BackgroundTasks, EveryMailboxIsPutUnderWatchInTheStoresOrder) {
    // "b" is inserted first and with the lower last number, so the expected order b, a can't come
    // from sorting the ids.
    ASSERT_TRUE(mail::insert_account(state->store(), "b", mail::MailProvider::Custom, "b@firm.ru", "", 10).ok());
    ASSERT_TRUE(mail::insert_account(state->store(), "a", mail::MailProvider::Gmail, "a@gmail.com", "", 20).ok());
    std::vector<std::string> watched;
    // Takes the place of the function that starts a watcher; it notes the id and starts nothing.
    auto record = [&](const shell::AppHandle&, std::string account_id) { watched.push_back(std::move(account_id)); };
    runtime.block_on(startup::watch_all_mailboxes(app, record));
    EXPECT_EQ(watched, (std::vector<std::string>{"b", "a"}));

    watched.clear();
    // Renaming the table makes the listing of accounts fail while the store itself stays open.
    ASSERT_TRUE(state->store().lock()->exec_batch("ALTER TABLE accounts RENAME TO gone").ok());
    runtime.block_on(startup::watch_all_mailboxes(app, record));
    EXPECT_TRUE(watched.empty()) << "a failed listing starts nothing";
}

TEST(ConfigurationThread, RunsOnAThreadOfItsOwnWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    pthread_t runner{};
    // The call returns only after the function has ended on the other thread, so the lambda may
    // write to these locals by reference and the checks below may read them.
    auto fault = startup::run_on_configuration_thread([&] {
        runner = pthread_self();
        pthread_attr_t attr;
        // Inside the lambda a failed ASSERT leaves only the lambda; the stack size would then stay
        // 0 and fail the check below.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    EXPECT_EQ(fault, std::nullopt);
    EXPECT_FALSE(pthread_equal(runner, pthread_self()));
    // At least, not exactly: the system may give a thread more than was asked for.
    EXPECT_GE(stack, startup::kConfigurationStackBytes);

    // An exception that left a thread's function would end the whole process, so it has to come
    // back to the caller as text.
    auto failed = startup::run_on_configuration_thread([] { throw std::runtime_error("таблица не собралась"); });
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->find('\n'), std::string::npos) << "one line";
    EXPECT_NE(failed->find("таблица не собралась"), std::string::npos) << *failed;
}

}  // namespace

namespace {

using Steps = startup::RefreshSteps;

// A pass's steps that write what they did, failing where a test says so.
struct RecordedSteps {
    // In the order the steps ran; the tests compare the whole list.
    std::vector<std::string> done;
    // Holds the full step text with the account, such as "sync a", so one account can fail while
    // another succeeds.
    std::set<std::string> failing;

    // The step is noted before the failure is decided, so a failing step still shows up in the
    // list.
    Status outcome(const std::string& step) {
        done.push_back(step);
        if (failing.count(step)) return CoreError::other("нет связи");
        return {};
    }
    // The lambdas keep a pointer to this object, so it must outlive the pass that runs them. Four
    // steps return a Status and can be made to fail through outcome(); the five that return
    // nothing only note that they ran.
    Steps steps() {
        Steps s;
        s.sync_account = [this](const shell::AppHandle&, const std::string& a) -> boost::asio::awaitable<Status> {
            co_return outcome("sync " + a);
        };
        s.execute_moves = [this](const shell::AppHandle&) -> boost::asio::awaitable<void> {
            done.push_back("moves");
            co_return;
        };
        s.sync_chat_meetings = [this](const shell::AppHandle&, const std::string& a) -> boost::asio::awaitable<void> {
            done.push_back("meetings " + a);
            co_return;
        };
        s.check_saved_chat_session = [this](const shell::AppHandle&,
                                            const std::string& a) -> boost::asio::awaitable<void> {
            done.push_back("session " + a);
            co_return;
        };
        s.org_refresh_info = [this](const shell::AppHandle&, const std::string& a) -> boost::asio::awaitable<void> {
            done.push_back("org " + a);
            co_return;
        };
        s.refresh_people_directory = [this](const shell::AppHandle&,
                                            const std::string& a) -> boost::asio::awaitable<Status> {
            co_return outcome("people " + a);
        };
        s.caldav_sync_all = [this](const shell::AppHandle&) -> boost::asio::awaitable<Status> {
            co_return outcome("caldav");
        };
        s.publish_busy_times = [this](const shell::AppHandle&) -> boost::asio::awaitable<void> {
            done.push_back("busy");
            co_return;
        };
        s.book_sync_all = [this](const shell::AppHandle&) -> boost::asio::awaitable<Status> {
            co_return outcome("book");
        };
        return s;
    }
};

TEST_F(BackgroundTasks, ARefreshPassRunsEveryStepInOrderAndOnlyLogsFailures) {
    ASSERT_TRUE(mail::insert_account(state->store(), "a", mail::MailProvider::Custom, "a@firm.ru", "", 10).ok());
    ASSERT_TRUE(mail::insert_account(state->store(), "b", mail::MailProvider::Custom, "b@firm.ru", "", 20).ok());
    RecordedSteps recorded;
    // One failure for each of the four steps that can report one, split between the accounts so
    // that the log must name the right one.
    recorded.failing = {"sync a", "people b", "caldav", "book"};
    test::LogCapture log("vrk_lib::background");
    runtime.block_on(startup::run_refresh_pass(app, recorded.steps()));
    // The pass goes through the accounts twice: first every mailbox is synchronised, then come the
    // moves, then the other four steps for "a" and after them for "b". The steps without an
    // account close the pass. None of the failures cuts the list short.
    EXPECT_EQ(recorded.done, (std::vector<std::string>{"sync a", "sync b", "moves", "meetings a", "session a", "org a",
                                                       "people a", "meetings b", "session b", "org b", "people b",
                                                       "caldav", "busy", "book"}));
    // The levels differ: mail and calendar failures are warnings, while those of the people
    // directory and the contacts are only information.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning синхронизация a: нет связи",
                                                     "info справочник b: нет связи", "warning календарь: нет связи",
                                                     "info контакты: нет связи"}));
}

TEST_F(BackgroundTasks, WithoutAccountsOrTheirListAPassStillRunsTheSharedSteps) {
    RecordedSteps recorded;
    test::LogCapture log("vrk_lib::background");
    runtime.block_on(startup::run_refresh_pass(app, recorded.steps()));
    // The steps that take no account; they don't depend on the list of mailboxes.
    const std::vector<std::string> shared = {"moves", "caldav", "busy", "book"};
    EXPECT_EQ(recorded.done, shared);

    recorded.done.clear();
    // Now the list can't be read at all, and the pass must act as it does for an empty one.
    ASSERT_TRUE(state->store().lock()->exec_batch("ALTER TABLE accounts RENAME TO gone").ok());
    runtime.block_on(startup::run_refresh_pass(app, recorded.steps()));
    EXPECT_EQ(recorded.done, shared);
    // Neither an empty list nor an unreadable one is logged by the pass.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BackgroundTasks, ThePassAfterASlowOneStartsAPeriodAfterItEnded) {
    // The first pass meets a server that holds its synchronisation for 400 s;
    // the later ones are quick.
    ASSERT_TRUE(mail::insert_account(state->store(), "a", mail::MailProvider::Custom, "a@firm.ru", "", 10).ok());
    RecordedSteps recorded;
    Steps steps = recorded.steps();
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Time moves only where the test moves it, in the first synchronisation and in the wait, so
    // the test doesn't really wait.
    auto clock = start;
    int syncs = 0;
    steps.sync_account = [&](const shell::AppHandle&, const std::string&) -> boost::asio::awaitable<Status> {
        // Only the first pass is slow; the later ones take no time on this clock.
        if (++syncs == 1) clock += std::chrono::seconds(400);
        co_return Status{};
    };
    std::vector<std::chrono::seconds> dues;  // after the start
    // Stands in for the timer: it notes the due time, jumps the clock to it and answers whether to
    // go on. The third answer is false, which ends the loop and lets block_on() return.
    startup::WaitUntil wait = [&](std::chrono::steady_clock::time_point due) -> boost::asio::awaitable<bool> {
        dues.push_back(std::chrono::duration_cast<std::chrono::seconds>(due - start));
        clock = due;
        co_return dues.size() < 3;
    };
    runtime.block_on(startup::refresh_loop(app, steps, [&] { return clock; }, wait));
    // The first pass runs from 0 to 400 s, so the next is due at 400 + 300 = 700. The passes at
    // 700 and 1000 end at once, which gives 1000 and 1300. Counting from the start of the slow
    // pass would have given 300.
    EXPECT_EQ(dues, (std::vector<std::chrono::seconds>{std::chrono::seconds(700), std::chrono::seconds(1000),
                                                       std::chrono::seconds(1300)}))
        << "each pass a period after the previous one ended; the tick missed during the slow one is not made up";
    // The passes at 0, 700 and 1000; the wait until 1300 ends the loop before a fourth.
    EXPECT_EQ(syncs, 3);
}

}  // namespace
