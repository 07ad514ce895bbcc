// The refresh of a mailbox's organisation model against a fake organisation
// server: what each answer leaves in the registry and the status, which
// events go out, and how the task repeats it.
#include <gtest/gtest.h>

#include "app/org_models/org_model_calls.hpp"
#include "tests/org_models/org_models_bed.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::test {
namespace {

const std::string kInfo = "POST /v1/llm/info";
// The labels need json::array at both levels: a braced pair that begins with a string, like the
// one in tasks, would turn into an object member instead of a two-element array.
const nlohmann::json kAvailable = {{"available", true},
                                   {"space", "Синий Лес"},
                                   {"tasks", {{"summary", "big"}}},
                                   {"labels", nlohmann::json::array({nlohmann::json::array({"big", "Большая"})})}};

TEST(OrgModelRefresh, AnswersBecomeEntriesStatusesAndEvents) {
    OrgModelsBed bed;
    // One reply for each of the three refreshes below, used in order: a model, then two answers
    // without one.
    bed.fake.script(kInfo, {json_reply(200, kAvailable), json_reply(200, nlohmann::json::object()),
                            json_reply(200, nlohmann::json::object())});

    ASSERT_TRUE(bed.refresh("a1").ok());
    EXPECT_EQ(bed.status("a1"), (org_models::OrgModelStatus{"ok", "пространство «Синий Лес»"}));
    // The lambda returns info by value, so nothing points into the map once the read is over. at()
    // throws if the refresh left no entry.
    auto info = bed.run(bed.state->org_models().read([](const org_models::OrgModelMap& m) { return m.at("a1").info; }));
    // The scripted answer holds no address, so this one has to come from the mailbox's side.
    EXPECT_EQ(info.email, "ivan@corp.ru");
    EXPECT_EQ(info.tasks, (nlohmann::json{{"summary", "big"}}));
    EXPECT_EQ(info.labels, (std::vector<std::pair<std::string, std::string>>{{"big", "Большая"}}));
    EXPECT_EQ(bed.events.count("models-changed"), 1u);
    const auto request = bed.fake.requests_to(kInfo).at(0);
    EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(request.body, "{}");

    // {} removes the earlier entry and says so; a second {} has nothing to remove.
    ASSERT_TRUE(bed.refresh("a1").ok());
    EXPECT_FALSE(bed.has_entry("a1"));
    EXPECT_EQ(bed.status("a1")->reason, "no_models");
    // The answer {} names no space, which is why the quotes around the space are empty.
    EXPECT_EQ(bed.status("a1")->message,
              "в админке сервера («Модели», пространство «») нет моделей или не настроен протоколист");
    EXPECT_EQ(bed.events.count("models-changed"), 2u);
    ASSERT_TRUE(bed.refresh("a1").ok());
    EXPECT_EQ(bed.events.count("models-changed"), 2u);
}

TEST(OrgModelRefresh, ChecksNameTheConnectionUsedAndListInAccountOrder) {
    OrgModelsBed bed;
    // The replies follow the call order below: the first and the last go to b2, the middle one to
    // a1.
    bed.fake.script(kInfo, {json_reply(200, kAvailable), json_reply(200, kAvailable),
                            json_reply(200, nlohmann::json::object())});
    // b2 goes first so that the order of the checks can't be mistaken for the order of the
    // refreshes.
    for (const char* account : {"b2", "a1", "b2"}) ASSERT_TRUE(bed.refresh(account).ok()) << account;
    const auto checks = bed.state->org_models().checks();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0], (records::ModelCheck{"a1", "ivan@corp.ru", bed.fake.origin(), "ok", "пространство «Синий Лес»"}));
    EXPECT_EQ(checks[1].account_id, "b2");
    EXPECT_EQ(checks[1].status, "no_models") << "the later check replaces the earlier";
    EXPECT_EQ(checks[1].server, bed.fake.origin());
}

TEST(OrgModelRefresh, BadMembersFallBackOneByOne) {
    OrgModelsBed bed;
    // Each bad member falls back whole: tasks is an array where an object is needed, and the
    // one-element label also costs the good pair beside it. The proxy address is passed on with
    // its outer spaces untouched.
    bed.fake.script(kInfo, {json_reply(200, {{"available", true},
                                             {"tasks", {1, 2}},
                                             {"labels", nlohmann::json::array({nlohmann::json::array({"a", "b"}), nlohmann::json::array({"a"})})},
                                             {"telegram_proxy", " socks5://p:1 "}})});
    ASSERT_TRUE(bed.refresh("a1").ok());
    auto info = bed.run(bed.state->org_models().read([](const org_models::OrgModelMap& m) { return m.at("a1").info; }));
    EXPECT_TRUE(info.labels.empty());
    EXPECT_EQ(info.tasks, nlohmann::json::object());
    EXPECT_EQ(info.space, "");
    EXPECT_EQ(bed.proxies, (std::vector<std::pair<std::string, std::string>>{{" socks5://p:1 ", ""}}));

    // Only the JSON value true is "available".
    bed.fake.script(kInfo, {json_reply(200, {{"available", "true"}, {"space", "S"}})});
    // The earlier answer left an entry, so this refresh also shows that the string "true" removes
    // it just as {} does.
    ASSERT_TRUE(bed.refresh("a1").ok());
    EXPECT_EQ(bed.status("a1")->reason, "no_models");
    EXPECT_FALSE(bed.has_entry("a1"));
}

// Refusals are told by the server's status and its own message: an address or
// port that happens to hold "404" in a failure's text is an ordinary failure.
TEST(OrgModelRefresh, RefusalsByStatusAndMessage) {
    struct Case {
        std::string name;
        FakeReply reply;
        std::string reason;
        // What the refresh returns: a refusal by an old server or of a non-member counts as a
        // finished refresh, while a plain failure comes back as an error.
        bool ok;
        bool entry_kept;
    };
    // Only not_staff drops the entry. An old server and an ordinary failure both leave the model
    // of the last good answer in use.
    const std::vector<Case> cases = {
        {"404 without message", text_reply(404, ""), "old_server", true, true},
        {"message of an old server", json_reply(400, {{"message", "нет такого адреса"}}), "old_server", true, true},
        {"not staff", json_reply(403, {{"message", "модели доступны сотрудникам пространства"}}), "not_staff", true,
         false},
        {"port 4040 in a failure", json_reply(500, {{"message", "шлюз 10.0.0.7:4040 не отвечает"}}), "error", false,
         true},
        {"404 in an id", json_reply(502, {{"message", "запрос 94041 не дошёл"}}), "error", false, true},
    };
    for (const auto& c : cases) {
        OrgModelsBed bed;
        // Every case first gets a working entry, so entry_kept tells an entry that was removed
        // from one that never existed.
        bed.fake.script(kInfo, {json_reply(200, kAvailable), c.reply});
        ASSERT_TRUE(bed.refresh("a1").ok()) << c.name;
        bed.events.clear();
        const auto outcome = bed.refresh("a1");
        EXPECT_EQ(outcome.ok(), c.ok) << c.name;
        EXPECT_EQ(bed.status("a1")->reason, c.reason) << c.name;
        EXPECT_EQ(bed.has_entry("a1"), c.entry_kept) << c.name;
        // The event goes out even where the entry stays, since the status has moved away from
        // "ok". The count starts after the clear above, so the first refresh adds nothing to it.
        EXPECT_EQ(bed.events.count("models-changed"), 1u) << c.name;
        if (c.reason == "error") {
            EXPECT_EQ(bed.status("a1")->message, "сервер не ответил: " + outcome.error().text()) << c.name;
        }
    }
}

TEST(OrgModelRefresh, RevokedSessionLeavesItsReasonVisible) {
    OrgModelsBed bed;
    bed.fake.script(kInfo, {json_reply(200, kAvailable),
                            json_reply(401, {{"message", "подключение к организации устарело"}})});
    ASSERT_TRUE(bed.refresh("a1").ok());
    bed.events.clear();
    // A 401 still makes the refresh succeed: the session is given up and no error is left for a
    // caller to repeat.
    ASSERT_TRUE(bed.refresh("a1").ok());
    EXPECT_EQ(bed.forgotten, std::vector<std::string>{"a1"});
    EXPECT_FALSE(bed.has_entry("a1"));
    // Forgetting the account must not take the status with it, or the user would never see why the
    // models went. The assertion also guards the dereferences that follow.
    ASSERT_TRUE(bed.status("a1"));
    EXPECT_EQ(bed.status("a1")->reason, "revoked");
    EXPECT_EQ(bed.status("a1")->message,
              "подключение к организации отозвано — подтвердите ящик заново: Настройки → «Ящики»");
    // One from forgetting the entry, one from the refresh.
    EXPECT_EQ(bed.events.count("models-changed"), 2u);
}

TEST(OrgModelTask, RetriesAnErrorUntilTheServerAnswers) {
    OrgModelsBed bed;
    LogCapture log("org");
    bed.fake.script(kInfo, {json_reply(500, {{"message", "шлюз 10.0.0.7:4040 не отвечает"}}), json_reply(200, kAvailable)});
    // The coroutine only starts the task and returns, so run() ends long before the task does. Its
    // captures live in a temporary lambda that lasts until the end of this statement, which is
    // enough because run() waits for the coroutine.
    bed.run([&]() -> boost::asio::awaitable<void> {
        org_models::start_org_model_task(co_await boost::asio::this_coro::executor, bed.services(), "a1", bed.link());
        co_return;
    }());
    bed.fake.wait_for_requests(2);
    // The second request reaching the server doesn't mean its answer is stored yet, so the entry
    // is polled for, at most 200 × 5 ms = 1 s.
    for (int i = 0; i < 200 && !bed.has_entry("a1"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(bed.has_entry("a1"));
    EXPECT_EQ(bed.clock->pauses(), std::vector<time::WaitClock::Duration>{std::chrono::seconds(120)});
    // Only the failed attempt is logged; the successful one adds no line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "info модели организации (a1): шлюз 10.0.0.7:4040 не отвечает — повторю позже");
}

TEST(OrgModelTask, UnreachableServerIsTriedThirtyTimes) {
    OrgModelsBed bed;
    LogCapture log("org");
    // Nothing listens on this port, so each attempt fails while connecting and no reply has to be
    // scripted.
    const std::string closed = "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port());
    bed.run([&]() -> boost::asio::awaitable<void> {
        org_models::start_org_model_task(co_await boost::asio::this_coro::executor, bed.services(), "a1",
                                         bed.link(closed));
        co_return;
    }());
    // Waits at most 2000 × 5 ms = 10 s for all thirty attempts, which is possible only because the
    // bed's clock doesn't really sit through the pauses.
    for (int i = 0; i < 2000 && log.lines().size() < 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives a thirty-first attempt time to show up in the log before the lines are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.lines().size(), 30u);
    // No pause after the last attempt: nothing follows it.
    EXPECT_EQ(bed.clock->pauses().size(), 29u);
    ASSERT_TRUE(bed.status("a1"));
    EXPECT_EQ(bed.status("a1")->reason, "error");
    // Only the beginning is compared, because the text after the address is the connection error,
    // whose wording depends on the system.
    EXPECT_TRUE(bed.status("a1")->message.starts_with("сервер не ответил: чаты: сервер «Ворны» недоступен (" + closed +
                                                      "): "))
        << bed.status("a1")->message;
}

// A clock whose pauses last until the test ends them.
class HeldClock final : public time::WaitClock {
public:
    TimePoint now() const override { return {}; }
    std::int64_t unix_ms() const override { return 0; }
    // Parks the caller on an hour-long timer, whatever duration was asked for, and lists the timer
    // so that wake_all can cut the pause short.
    boost::asio::awaitable<void> sleep(Duration) override {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
        {
            // The lock ends with this block, before the co_await: held across the suspension it
            // would block sleeping() and wake_all(), and might be released on another thread.
            std::lock_guard lock(mu_);
            // The timer lives in the coroutine's frame and is never taken off the list, so
            // sleeping() counts pauses begun, and wake_all() may be called only while the listed
            // pauses still last.
            timers_.push_back(&timer);
        }
        // as_tuple hands the cancellation back as a value; without it, waking would throw out of
        // sleep().
        co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    // Unlike sleep(), this waits the real span, so it ends without wake_all().
    boost::asio::awaitable<void> watch(Duration span) override {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, span);
        co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    std::size_t sleeping() const {
        std::lock_guard lock(mu_);
        return timers_.size();
    }
    void wake_all(boost::asio::any_io_executor ex) {
        std::lock_guard lock(mu_);
        // A timer may not be used from two threads at once, so the cancel is posted to the timer's
        // own executor instead of being called from the test's thread.
        for (auto* t : timers_) boost::asio::post(t->get_executor(), [t] { t->cancel(); });
        (void)ex;
    }

private:
    mutable std::mutex mu_;
    std::vector<boost::asio::steady_timer*> timers_;
};

TEST(OrgModelTask, ASavedSessionReplacesTheRunningTask) {
    OrgModelsBed bed;
    LogCapture log("org");
    auto held = std::make_shared<HeldClock>();
    auto services = bed.services();
    services.clock = held;
    const std::string closed = "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port());
    bed.fake.script(kInfo, {json_reply(200, kAvailable)});
    auto ex = bed.runtime.executor();
    org_models::start_org_model_task(ex, services, "a1", bed.link(closed));
    // The first task must have failed and entered its pause before the second starts; otherwise
    // the test would not show what a sleeping task does on waking. The wait is at most 400 × 5 ms
    // = 2 s.
    for (int i = 0; i < 400 && held->sleeping() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(held->sleeping(), 1u);
    // The same account id makes this start replace the first task; the link now leads to the fake
    // server, which has one answer ready.
    org_models::start_org_model_task(ex, services, "a1", bed.link());
    bed.fake.wait_for_requests(1);
    held->wake_all(ex);
    // Time enough for the woken task to make and log another attempt if it wrongly went on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The first task woke to find itself replaced and made no second attempt.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(bed.has_entry("a1"));
}

}  // namespace
}  // namespace vrk::test
