// The application around the on-demand synchronisation in tests: a store with
// one mailbox, the managed state, a small runtime, a shell that records events
// and lets a test wait for them, a clock and waits the test controls, and
// synchronisation runs that answer from a script. A wait of a scheduled retry
// is held until the test lets it go; the short waits between attempts pass at
// once. Nothing sleeps.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/events/recording_sink.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/store/store.hpp"
#include "tests/support/held_waits.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

// Events recorded in order; a test waits until enough of one name arrived.
// Links it is asked to open go to the test's browser.
class WaitingShell final : public shell::WindowShell {
public:
    void deliver(std::string_view name, std::string_view payload) override {
        sink_.deliver(name, payload);
        std::lock_guard lock(mu_);
        cv_.notify_all();
    }
    void restart() override {}
    std::optional<std::string> install_update(const shell::DownloadedUpdate&) override { return std::nullopt; }
    std::optional<std::string> open_link(const std::string& url) override {
        if (browser) browser(url);
        return std::nullopt;
    }
    std::optional<std::string> notify(const std::string& title, const std::string& body) override {
        std::lock_guard lock(mu_);
        notices_.emplace_back(title, body);
        return std::nullopt;
    }
    void bring_to_front() override { ++brought_to_front; }

    // What opening a link does; nothing when empty.
    std::function<void(const std::string& url)> browser;
    std::atomic<int> brought_to_front{0};

    std::vector<std::string> payloads(std::string_view name) const { return sink_.payloads(name); }
    // Title and body of each desktop notice, in order.
    std::vector<std::pair<std::string, std::string>> notices() const {
        std::lock_guard lock(mu_);
        return notices_;
    }
    std::vector<events::RecordedEvent> events() const { return sink_.events(); }
    // A test whose event never comes fails after a minute rather than hanging.
    void wait_for(std::string_view name, std::size_t count) {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::minutes(1), [&] { return sink_.payloads(name).size() >= count; }))
            ADD_FAILURE() << "no " << count << " events \"" << name << "\" came";
    }

private:
    events::RecordingSink sink_;
    mutable std::mutex mu_;
    std::vector<std::pair<std::string, std::string>> notices_;
    std::condition_variable cv_;
};

using RunResult = Result<sync::FolderSyncResult>;

inline RunResult clean(std::uint64_t stored = 0, std::vector<std::string> notes = {}) {
    sync::FolderSyncResult result;
    result.stored = stored;
    result.notes = std::move(notes);
    return result;
}

// Runs that answer from a script, one outcome a run (the last one repeats),
// and that can be held at their start until the test lets them go on.
class ScriptedRuns {
public:
    void script(std::vector<RunResult> outcomes) {
        std::lock_guard lock(mu_);
        outcomes_.assign(outcomes.begin(), outcomes.end());
    }
    void hold_next() { hold_next_ = true; }

    accounts::AccountSyncServices::Run run() {
        return [this](const shell::AppHandle&, shell::AppState&, const std::string& id,
                      events::SyncStopCheck stop) -> boost::asio::awaitable<RunResult> {
            {
                std::lock_guard lock(mu_);
                ++count_;
                ids_.push_back(id);
                stop_ = std::move(stop);
            }
            if (hold_next_.exchange(false)) co_await gate.hold();
            std::lock_guard lock(mu_);
            RunResult next = outcomes_.front();
            if (outcomes_.size() > 1) outcomes_.pop_front();
            co_return next;
        };
    }

    int count() const {
        std::lock_guard lock(mu_);
        return count_;
    }
    std::vector<std::string> ids() const {
        std::lock_guard lock(mu_);
        return ids_;
    }
    bool stop_asked() const {
        std::lock_guard lock(mu_);
        return stop_();
    }

    HeldWaits gate;

private:
    mutable std::mutex mu_;
    std::deque<RunResult> outcomes_{clean()};
    int count_ = 0;
    std::vector<std::string> ids_;
    events::SyncStopCheck stop_;
    std::atomic<bool> hold_next_{false};
};

// Calls the command through the table and waits for its answer.
inline commands::Answer call_command(const commands::CommandTable& table, shell::AppHandle& app, std::string name,
                                     json::Value args) {
    std::promise<commands::Answer> answered;
    commands::serve_call(table, commands::CommandCall{
                                    .name = std::move(name),
                                    .args = std::move(args),
                                    .reply = commands::CommandReply([&](commands::Answer a) { answered.set_value(a); }),
                                    .app = &app,
                                });
    return answered.get_future().get();
}

class AccountSyncTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kStart = 1'780'000'000;

    // One worker makes the order of the tasks a test starts the order they run in.
    explicit AccountSyncTest(unsigned workers = 2)
        : runtime{shell::RuntimeOptions{.workers = workers, .blocking_threads = 2}} {
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string(), mail::store_open_hooks());
        if (!opened) throw std::runtime_error(opened.error().text());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        managed.manage(state);
        services->utc_now = [this] {
            std::lock_guard lock(mu);
            return now;
        };
        services->wait = [this](std::chrono::seconds delay) -> boost::asio::awaitable<void> {
            {
                std::lock_guard lock(mu);
                waits.push_back(delay.count());
            }
            // The waits between attempts pass at once; a scheduled retry waits for the test.
            if (delay >= std::chrono::seconds(30)) co_await retries.hold();
        };
        managed.manage(services);
    }

    void add_account(const std::string& id, const std::string& email) {
        auto added = mail::insert_account(state->store(), id, mail::MailProvider::Custom, email, email, 1);
        ASSERT_TRUE(added) << added.error().text();
    }

    Result<sync::FolderSyncResult> sync_now(const std::string& id) {
        return runtime.block_on(accounts::sync_account_now(app, *state, id));
    }

    struct SyncStatus {
        std::optional<std::int64_t> at;
        std::optional<std::string> error;
        bool operator==(const SyncStatus&) const = default;
        friend void PrintTo(const SyncStatus& s, std::ostream* out) {
            *out << "{" << (s.at ? std::to_string(*s.at) : "NULL") << ", " << s.error.value_or("NULL") << "}";
        }
    };
    SyncStatus sync_status(const std::string& id) {
        auto conn = state->store().lock();
        auto row = conn->query_row("SELECT last_sync_at, last_error FROM accounts WHERE id = ?1", {id},
                                   [](const store::Row& r) { return SyncStatus{r.opt_integer(0), r.opt_text(1)}; });
        EXPECT_TRUE(row) << row.error().text();
        return row ? *row : SyncStatus{};
    }

    std::vector<std::int64_t> recorded_waits() {
        std::lock_guard lock(mu);
        return waits;
    }
    void set_now(std::int64_t t) {
        std::lock_guard lock(mu);
        now = t;
    }

    TempDir temp;
    std::shared_ptr<shell::AppState> state;
    std::shared_ptr<accounts::AccountSyncServices> services = std::make_shared<accounts::AccountSyncServices>();
    std::mutex mu;
    std::int64_t now = kStart;
    std::vector<std::int64_t> waits;
    // Declared after what the tasks use, so it stops them first.
    WaitingShell shell;
    shell::ManagedStates managed;
    shell::Runtime runtime;
    shell::AppHandle app{runtime, managed, shell};
    // Its timers belong to the runtime's workers: they go before the runtime does.
    HeldWaits retries;
};

}  // namespace vrk::test
