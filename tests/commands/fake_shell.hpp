// A shell for driving the dispatcher in tests and benchmarks: calls go in by
// name, answers come back into slots a test waits on (no sleeping), events,
// restarts, installs, opened links and desktop notices are recorded.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/dispatcher.hpp"
#include "app/shell/app_handle.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::test {

class FakeShell final : public shell::WindowShell {
public:
    void deliver(std::string_view name, std::string_view payload) override {
        std::lock_guard lock(mu_);
        events_.emplace_back(name, payload);
        delivered_.notify_all();
    }
    // Blocks until `count` events of this name whose payload begins with
    // `prefix` have arrived: for work that ends in the background. A wait that
    // never ends is the test runner's time-out.
    void wait_for(std::string_view name, std::string_view prefix, std::size_t count = 1) {
        std::unique_lock lock(mu_);
        delivered_.wait(lock, [&] {
            return static_cast<std::size_t>(std::ranges::count_if(events_, [&](const auto& e) {
                       return e.first == name && e.second.starts_with(prefix);
                   })) >= count;
        });
    }
    void restart() override {
        std::lock_guard lock(mu_);
        ++restarts_;
    }
    std::optional<std::string> install_update(const shell::DownloadedUpdate& update) override {
        std::lock_guard lock(mu_);
        installed_.push_back(update.version);
        return install_error;
    }
    std::optional<std::string> open_link(const std::string& url) override {
        std::lock_guard lock(mu_);
        opened_.push_back(url);
        return open_error;
    }
    std::optional<std::string> notify(const std::string& title, const std::string& body) override {
        std::lock_guard lock(mu_);
        notices_.emplace_back(title, body);
        return notify_error;
    }

    // Name and payload of each event, in order.
    std::vector<std::pair<std::string, std::string>> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }
    int restarts() const {
        std::lock_guard lock(mu_);
        return restarts_;
    }
    std::vector<std::string> installed() const {
        std::lock_guard lock(mu_);
        return installed_;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mu_);
        return opened_;
    }
    // How many events of this name have arrived.
    std::size_t count(std::string_view name) const {
        std::lock_guard lock(mu_);
        return static_cast<std::size_t>(std::ranges::count_if(events_, [&](const auto& e) { return e.first == name; }));
    }
    // Title and body of each notice, in order.
    std::vector<std::pair<std::string, std::string>> notices() const {
        std::lock_guard lock(mu_);
        return notices_;
    }

    std::optional<std::string> install_error;  // what the installer answers
    std::optional<std::string> open_error;     // what the opener answers
    std::optional<std::string> notify_error;   // what the notification service answers

private:
    mutable std::mutex mu_;
    std::condition_variable delivered_;
    std::vector<std::pair<std::string, std::string>> events_;
    int restarts_ = 0;
    std::vector<std::string> installed_;
    std::vector<std::string> opened_;
    std::vector<std::pair<std::string, std::string>> notices_;
};

// Where one call's answer lands.
class AnswerSlot {
public:
    void put(commands::Answer answer) {
        std::lock_guard lock(mu_);
        answers_.push_back(std::move(answer));
        cv_.notify_all();
    }
    bool answered() const {
        std::lock_guard lock(mu_);
        return !answers_.empty();
    }
    std::size_t times_answered() const {
        std::lock_guard lock(mu_);
        return answers_.size();
    }
    commands::Answer wait() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !answers_.empty(); });
        return answers_.front();
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<commands::Answer> answers_;
};

// Serves one call of the table on the application; its answer lands in the slot.
inline std::shared_ptr<AnswerSlot> serve_into_slot(const commands::CommandTable& table, shell::AppHandle& app,
                                                   std::string name,
                                                   std::variant<json::Value, commands::RawPayload> args) {
    auto slot = std::make_shared<AnswerSlot>();
    commands::serve_call(table, commands::CommandCall{
                                    .name = std::move(name),
                                    .args = std::move(args),
                                    .reply = commands::CommandReply([slot](commands::Answer a) { slot->put(std::move(a)); }),
                                    .app = &app,
                                });
    return slot;
}

// The application around a command table: the fake shell, the managed state
// registry and a small runtime.
class TestApp {
public:
    explicit TestApp(commands::CommandTable table)
        : table_(std::move(table)), runtime_(shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}),
          app_(runtime_, managed_, shell_) {}

    std::shared_ptr<AnswerSlot> call(std::string name, json::Value args = json::Value::object()) {
        return call_with(std::move(name), std::move(args));
    }
    std::shared_ptr<AnswerSlot> call_with_bytes(std::string name, std::vector<std::uint8_t> bytes) {
        return call_with(std::move(name), commands::RawPayload{std::move(bytes)});
    }
    commands::Answer call_and_wait(std::string name, json::Value args = json::Value::object()) {
        return call(std::move(name), std::move(args))->wait();
    }

    FakeShell& shell() { return shell_; }
    shell::ManagedStates& managed() { return managed_; }
    shell::Runtime& runtime() { return runtime_; }
    shell::AppHandle& app() { return app_; }

private:
    std::shared_ptr<AnswerSlot> call_with(std::string name, std::variant<json::Value, commands::RawPayload> args) {
        return serve_into_slot(table_, app_, std::move(name), std::move(args));
    }

    FakeShell shell_;
    shell::ManagedStates managed_;
    commands::CommandTable table_;
    shell::Runtime runtime_;
    shell::AppHandle app_;
};

// An answer as tests compare it: its JSON, or "error: " and the error's text.
inline std::string answer_text(const commands::Answer& a) {
    if (a.ok) return a.json;
    auto text = json::parse_strict(a.json);
    return "error: " + (text.ok() && text->is_string() ? text->get<std::string>() : a.json);
}

}  // namespace vrk::test
