// The on-demand synchronisation with the run scripted: one run of a mailbox
// at a time and a burst of requests during it (direct, or by the command)
// costing one follow-up run; the outcome recorded or only logged by the retry
// and ten-minute rules; retries scheduled and fired; the command and the
// new-mail watch starting runs.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <optional>
#include <thread>

#include "app/accounts/account_sync_guard.hpp"
#include "app/accounts/idle_change_callback.hpp"
#include "app/commands/command_list.hpp"
#include "core/mail/imap/session.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::accounts {
namespace {


using test::clean;
using test::RunResult;
using test::ScriptedRuns;

// Spins (yielding, never sleeping) until the condition holds; for effects a
// detached task has after the last event a test can wait for.
template <class Condition>
bool eventually(Condition done) {
    // The bound counts spins, not time, so a condition that stays false ends in a failed
    // expectation instead of a hang.
    for (int i = 0; i < 50'000'000; ++i) {
        if (done()) return true;
        std::this_thread::yield();
    }
    // The last yield may have let the other thread finish, so the condition gets one more look.
    return done();
}

// Puts the scripted runs and a recording search into the services that the base fixture already
// manages. The managed state shares that object with the fixture, so setting its members here is
// enough.
class AccountSyncRules : public test::AccountSyncTest {
protected:
    AccountSyncRules() {
        services->run = runs.run();
        // Only the throttled flag is kept and no search is made. The lock is there because runs
        // finish on the runtime's workers while the test body has its own thread.
        services->proposal_search = [this](const shell::AppHandle&, bool throttled) {
            std::lock_guard lock(mu);
            searches.push_back(throttled);
        };
    }

    // Picks the progress events of one mailbox by looking for its id in the raw payload. The
    // quotes around the id make it match as a whole JSON string, not as part of a longer one.
    std::vector<std::string> progress_of(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& p : shell.payloads("sync-progress"))
            if (p.find("\"" + id + "\"") != std::string::npos) out.push_back(p);
        return out;
    }

    ScriptedRuns runs;
    std::vector<bool> searches;
};

// Both texts count as passing network trouble, so a run that ends with either is attempted again.
// The shown text gains the "IMAP: " prefix.
const CoreError kReset = CoreError::imap("connection reset by peer");
const CoreError kTimedOut = CoreError::imap("timed out waiting for the server");

TEST_F(AccountSyncRules, ABurstOfRequestsDuringARunCostsOneFollowUpRun) {
    const std::string id = "custom:anna@example.org";
    add_account(id, "anna@example.org");
    // An outcome is taken from the script only after the hold is over: the held run gets clean(0)
    // and the follow-up gets clean(2).
    runs.script({clean(0), clean(2)});
    // The flag is used up by the first run that sees it, so the follow-up passes without a hold.
    runs.hold_next();
    // sync_now blocks its caller until the run ends, so the held run needs a thread of its own.
    auto first = std::async(std::launch::async, [&] { return sync_now(id); });
    // Without this wait the requests below could come before the first run and take the mailbox
    // themselves.
    runs.gate.wait_until_held(1);
    EXPECT_FALSE(runs.stop_asked());

    // Both answer at once without a run, an event or a status of their own.
    EXPECT_TRUE(sync_now(id));
    EXPECT_TRUE(sync_now(id));
    // A run is counted on entry, before it is held, so the 1 is the held run itself.
    EXPECT_EQ(runs.count(), 1);
    EXPECT_TRUE(runs.stop_asked()) << "the running history pass learns that a newer run waits";
    EXPECT_TRUE(shell.events().empty());
    EXPECT_FALSE(begin_account_sync(*state, id).has_value());

    runs.gate.release_first();
    EXPECT_TRUE(first.get());
    EXPECT_EQ(runs.count(), 2);
    // Two passes ran but one event came: the follow-up belongs to the same call and is announced
    // together with the first pass.
    EXPECT_EQ(shell.payloads("accounts-updated"), std::vector<std::string>{"null"});
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart, std::nullopt}));
    EXPECT_FALSE(state->sync_again().contains(id));
    EXPECT_EQ(searches, std::vector<bool>{false}) << "the follow-up stored letters: the search starts unthrottled";

    // The guard has ended: the mailbox can run again, alone.
    EXPECT_TRUE(begin_account_sync(*state, id).has_value());
    // The guard from the line above was a temporary and ended with that statement, which frees the
    // mailbox again.
    EXPECT_FALSE(state->syncing().contains(id));
}

// Work that must not overlap a run of the mailbox (emptying its trash) waits
// for the running one to end, and no run starts while it holds the mailbox.
TEST_F(AccountSyncRules, AWaiterForTheMailboxHoldsItOnceTheRunEndsAndKeepsRunsOff) {
    const std::string id = "custom:anna@example.org";
    add_account(id, "anna@example.org");
    runs.script({clean(0)});
    runs.hold_next();
    auto first = std::async(std::launch::async, [&] { return sync_now(id); });
    runs.gate.wait_until_held(1);

    // The waiter lives on a context that only this thread drives, so it makes progress only inside
    // poll().
    boost::asio::io_context io;
    std::optional<AccountSyncGuard> held;
    boost::asio::co_spawn(
        io, [&]() -> boost::asio::awaitable<void> { held.emplace(co_await wait_account_sync(*state, id)); },
        boost::asio::detached);
    io.poll();
    EXPECT_FALSE(held) << "the run still goes";

    runs.gate.release_first();
    EXPECT_TRUE(first.get());
    // The run's end does not resume the waiter by itself. The condition therefore polls before it
    // looks at the guard.
    EXPECT_TRUE(eventually([&] {
        io.poll();
        return held.has_value();
    }));
    // The mark now belongs to the waiter's guard, since the run has already returned.
    EXPECT_TRUE(state->syncing().contains(id));
    EXPECT_TRUE(sync_now(id));
    EXPECT_EQ(runs.count(), 1) << "a request while the mailbox is held runs no pass";
    EXPECT_TRUE(state->sync_again().contains(id));

    // Destroying the guard gives the mailbox back, so the next begin succeeds.
    held.reset();
    EXPECT_TRUE(begin_account_sync(*state, id).has_value());
}

TEST_F(AccountSyncRules, OutcomesAreRetriedScheduledAndShownByTheRules) {
    struct Case {
        const char* name;
        std::vector<RunResult> script;
        bool asked = false;
        std::int64_t failing_for = -1;  // seconds the mailbox has been failing before; -1: not failing
        int runs = 1;
        std::vector<std::int64_t> waits;  // between attempts, then the scheduled retry's
        // Three states: an empty outer value means the status stays untouched, an empty inner one
        // means a clean result was recorded, and a text means that error was recorded. In the
        // table a bare nullopt gives the first and a typed empty optional the second.
        std::optional<std::optional<std::string>> recorded;  // the last error recorded, if recorded
        bool progress_done = false;
    };
    const std::string limit_text = "IMAP: " + std::string(mail::kTooManyConnectionsText);
    // A one-outcome script repeats, so {kTimedOut} fails all four attempts: waits of 3, 8 and 20
    // seconds lie between them, and the last number is the scheduled retry. That one grows with
    // the failure's age: 30 when new, 60 after 120 seconds, 120 after 600. With {3, 8} the third
    // attempt was clean and nothing is scheduled.
    const std::vector<Case> cases = {
        {"reset twice, then clean", {kReset, kReset, clean()}, false, -1, 3, {3, 8}, std::optional<std::string>{}},
        {"a refused password is shown at once and not retried",
         {CoreError::auth("неверный пароль")}, false, -1, 1, {}, "авторизация: неверный пароль", true},
        {"a young network failure of a background run is only logged",
         {kTimedOut}, false, -1, 4, {3, 8, 20, 30}, std::nullopt, true},
        {"the user's own run shows it at once", {kTimedOut}, true, -1, 4, {3, 8, 20, 30},
         "IMAP: timed out waiting for the server", true},
        {"failing for two minutes: retry in a minute", {kTimedOut}, false, 120, 4, {3, 8, 20, 60}, std::nullopt, true},
        {"failing for ten minutes: shown, retry in two", {kTimedOut}, false, 600, 4, {3, 8, 20, 120},
         "IMAP: timed out waiting for the server", true},
        {"too many connections: shown at once, retry in two", {CoreError::imap(std::string(mail::kTooManyConnectionsText))},
         false, -1, 1, {120}, limit_text, true},
        {"the provider's daily download limit: shown at once, retry in two",
         {CoreError::imap(std::string(mail::kGmailDailyLimitText))}, false, -1, 1, {120},
         "IMAP: " + std::string(mail::kGmailDailyLimitText), true},
        {"problems of a run the user asked for", {clean(0, {"папка «Архив»: сбой", "общий ящик b@c.d: сбой"})}, true,
         -1, 1, {30}, "папка «Архив»: сбой; общий ящик b@c.d: сбой", false},
        {"problems of a background run are only logged", {clean(0, {"папка «Архив»: сбой"})}, false, -1, 1, {30},
         std::nullopt, false},
    };
    test::LogCapture log("vrk_lib");
    // The scheduled retries are not released in this test, so the number held grows from case to
    // case.
    std::size_t held = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A mailbox of its own keeps the failing time, pending retry and status of one case out of
        // the next.
        const std::string id = "custom:case" + std::to_string(i) + "@example.org";
        add_account(id, "case" + std::to_string(i) + "@example.org");
        runs.script(c.script);
        {
            std::lock_guard lock(mu);
            waits.clear();
        }
        if (c.asked) state->sync_requested().insert(id);
        // The clock stands at kStart, so a start 600 seconds earlier makes the failure exactly ten
        // minutes old.
        if (c.failing_for >= 0) state->sync_failing_since(id, kStart - c.failing_for);
        const int runs_before = runs.count();

        auto status = sync_now(id);
        const auto& last = c.script.back();
        // A run that only brought notes still counts as a success here, although its notes may be
        // recorded as the mailbox's error.
        EXPECT_EQ(status.ok(), last.ok());
        if (!last.ok()) {
            EXPECT_EQ(status.error().text(), last.error().text());
        }
        EXPECT_EQ(runs.count() - runs_before, c.runs);

        // The fixture holds waits of 30 seconds or more, and the longest wait between attempts is
        // 20, so the last number tells whether a retry was scheduled.
        const bool retry = !c.waits.empty() && c.waits.back() >= 30;
        // The retry may reach its wait after sync_now has returned. The delay is recorded just
        // before the hold, so once it is held the list below is complete.
        if (retry) retries.wait_until_held(++held);
        EXPECT_EQ(recorded_waits(), c.waits);
        EXPECT_EQ(state->sync_retry_pending().contains(id), retry);
        EXPECT_FALSE(state->sync_requested().contains(id));

        const SyncStatus stored = sync_status(id);
        if (c.recorded) {
            EXPECT_EQ(stored, (SyncStatus{kStart, *c.recorded}));
        } else {
            EXPECT_EQ(stored, SyncStatus{}) << "the account keeps its previous status";
            const auto lines = log.lines();
            const std::string text = last.ok() ? last->notes.front() : last.error().text();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "info синхронизация " + id + ": " + text + " — повторю сама"),
                      lines.end());
        }
        const auto progress = progress_of(id);
        if (c.progress_done)
            EXPECT_EQ(progress, std::vector<std::string>{R"({"accountId":")" + id +
                                                         R"(","phase":"done","done":0,"total":0,"storedNow":0})"});
        else
            EXPECT_TRUE(progress.empty());
        // Each case adds one event whether or not its status was recorded, and events pile up over
        // the cases.
        EXPECT_EQ(shell.payloads("accounts-updated").size(), i + 1);
    }
    EXPECT_TRUE(searches.empty()) << "no run stored a letter";
}

TEST_F(AccountSyncRules, AFailureIsShownAfterTenMinutesAndACleanRunEndsIt) {
    const std::string id = "custom:boris@example.org";
    add_account(id, "boris@example.org");
    runs.script({kTimedOut});
    const std::string text = kTimedOut.text();

    EXPECT_FALSE(sync_now(id));
    EXPECT_EQ(sync_status(id), SyncStatus{});
    retries.wait_until_held(1);

    // One second short of ten minutes, so the failure is still only logged.
    set_now(kStart + 599);
    EXPECT_FALSE(sync_now(id));
    EXPECT_EQ(sync_status(id), SyncStatus{});
    EXPECT_EQ(retries.held(), 1u) << "one retry waits per mailbox";

    // The limit is inclusive: at exactly 600 seconds the failure is shown.
    set_now(kStart + 600);
    EXPECT_FALSE(sync_now(id));
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart + 600, text}));

    runs.script({clean(0, {"папка «Спам»: сбой"})});
    set_now(kStart + 700);
    EXPECT_TRUE(sync_now(id));
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart + 700, "папка «Спам»: сбой"}))
        << "problems keep the mailbox failing: ten minutes on, they are shown at once";

    runs.script({clean()});
    set_now(kStart + 800);
    EXPECT_TRUE(sync_now(id));
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart + 800, std::nullopt}));

    // A new failure starts a new ten minutes.
    runs.script({kTimedOut});
    // This is 900 seconds after the first failure. Had the clean run not ended that period, the
    // error would be recorded now; instead the status of the clean run stays.
    set_now(kStart + 900);
    EXPECT_FALSE(sync_now(id));
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart + 800, std::nullopt}));
}

TEST_F(AccountSyncRules, ARetryFiresOnceAndNoneIsScheduledForARemovedMailbox) {
    const std::string id = "custom:vera@example.org";
    add_account(id, "vera@example.org");
    runs.script({kReset});
    EXPECT_FALSE(sync_now(id));
    retries.wait_until_held(1);
    EXPECT_EQ(runs.count(), 4);

    // The script changes before the retry is let go, so the retry's run finds the clean outcome.
    runs.script({clean()});
    retries.release_first();
    // The first event came from the failed run, the second comes from the retry.
    shell.wait_for("accounts-updated", 2);
    EXPECT_EQ(runs.count(), 5);
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart, std::nullopt}));
    EXPECT_FALSE(state->sync_retry_pending().contains(id));

    // The run of a mailbox removed meanwhile schedules nothing.
    runs.script({kReset});
    EXPECT_FALSE(sync_now("custom:gone@example.org"));
    EXPECT_FALSE(state->sync_retry_pending().contains("custom:gone@example.org"));
    EXPECT_EQ(retries.held(), 0u);
}

TEST_F(AccountSyncRules, TheCommandAndTheWatchStartBackgroundRuns) {
    const std::string id = "custom:gleb@example.org";
    add_account(id, "gleb@example.org");
    runs.script({kTimedOut});
    test::LogCapture log("vrk_lib");

    const auto table = commands::application_commands();
    const auto answer = test::call_command(table, app, "sync_account", {{"accountId", id}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");

    // The user asked: the failure shows at once, and the background task logs it.
    shell.wait_for("accounts-updated", 1);
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart, kTimedOut.text()}));
    EXPECT_FALSE(state->sync_requested().contains(id));
    const std::string warning = "warning синхронизация " + id + ": " + kTimedOut.text();
    // The warning is written after the event waited for above, so the log has to be watched until
    // it appears.
    EXPECT_TRUE(eventually([&] {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), warning) != lines.end();
    }));

    runs.script({clean(1)});
    set_now(kStart + 5);
    const auto on_change = idle_change_callback(app, id);
    on_change();
    shell.wait_for("accounts-updated", 2);
    // Four attempts came from the command's failing run and one from the watch's clean run.
    EXPECT_EQ(runs.ids(), std::vector<std::string>(5, id));
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart + 5, std::nullopt}));
}

// With one worker, the background run a command starts is queued before
// anything the test starts after the command's answer.
class SyncAccountCommand : public test::AccountSyncTest {
protected:
    SyncAccountCommand() : AccountSyncTest(1) { services->run = runs.run(); }

    commands::Answer sync_account(const std::string& id) {
        return test::call_command(table, app, "sync_account", {{"accountId", id}});
    }
    // Returns once the tasks queued before it have run: it goes to the back
    // of the worker's queue a few times, which the background run of a
    // mailbox that is busy never has to.
    void settle() {
        runtime.block_on([]() -> boost::asio::awaitable<void> {
            // Each post puts this coroutine behind what is queued at that moment. Several hops
            // also give a turn to work which those tasks queue in their turn.
            for (int hop = 0; hop < 8; ++hop)
                co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
        }());
    }

    const commands::CommandTable table = commands::application_commands();
    ScriptedRuns runs;
};

TEST_F(SyncAccountCommand, TwoCallsDuringARunGiveExactlyOneFollowUpRun) {
    const std::string id = "custom:dina@example.org";
    add_account(id, "dina@example.org");
    runs.script({clean(0), clean(0)});
    runs.hold_next();
    EXPECT_EQ(sync_account(id).json, "null");
    runs.gate.wait_until_held(1);

    for (int call = 0; call < 2; ++call) {
        const auto answer = sync_account(id);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
    }
    // The answers only prove that the background runs were queued. Settling lets them find the
    // mailbox busy and leave their mark before the counts are read.
    settle();
    EXPECT_EQ(runs.count(), 1);
    EXPECT_TRUE(state->sync_again().contains(id));

    runs.gate.release_first();
    shell.wait_for("accounts-updated", 1);
    // Gives a surplus third run the chance to start, so that the count of two below means
    // something.
    settle();
    EXPECT_EQ(runs.count(), 2) << "the run and one follow-up";
    EXPECT_EQ(shell.payloads("accounts-updated").size(), 1u);
    EXPECT_EQ(sync_status(id), (SyncStatus{kStart, std::nullopt}));
    EXPECT_FALSE(state->sync_again().contains(id));
    EXPECT_FALSE(state->syncing().contains(id));
}

}  // namespace
}  // namespace vrk::accounts
