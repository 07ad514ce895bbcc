// Desktop notices on a private session bus: what reaches the notification
// service (the application's name, the title and the body, nothing else, and
// UTF-8 even from bad text), the failure values when there is no service or
// no bus, and a service that is slow to answer: notices do not queue behind
// its answers, and closing the notices tells every outcome.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "platform/desktop_notifications.hpp"
#include "tests/notifications/notification_bus.hpp"

namespace vrk {
namespace {

using Outcome = std::optional<std::string>;
constexpr const char* kAppName = "Ворна Кордант";

// Sends one notice; the future holds its outcome.
std::future<Outcome> show(platform::DesktopNotifications& notices, std::string title, std::string body) {
    auto outcome = std::make_shared<std::promise<Outcome>>();
    auto told = outcome->get_future();
    notices.show(std::move(title), std::move(body), [outcome](Outcome failure) { outcome->set_value(failure); });
    return told;
}

// The outcome, or a failure that says none came within half a minute.
Outcome outcome_of(std::future<Outcome>& told) {
    if (told.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no outcome was told";
    return told.get();
}

TEST(DesktopNotifications, DeliversTitleAndBodyUnderTheApplicationsName) {
    test::PrivateBus bus;
    test::FakeNotificationService service(bus.address(), false);
    platform::DesktopNotifications notices(kAppName, bus.address());

    struct Case {
        std::string title, body, shown_title, shown_body;
    };
    const Case cases[] = {
        {"Встреча через 5 минут", "Планёрка — переговорная 3", "Встреча через 5 минут", "Планёрка — переговорная 3"},
        {"<b>Письмо</b> от \"Иванова\"", "", "<b>Письмо</b> от \"Иванова\"", ""},
        // The bus carries only UTF-8: bad bytes and a NUL would end the process or cut the text.
        {"плохо \xff байт", std::string("до\0после", 15), "плохо \uFFFD байт", "до\uFFFDпосле"},
    };
    for (const auto& c : cases) {
        auto told = show(notices, c.title, c.body);
        EXPECT_EQ(outcome_of(told), std::nullopt) << c.title;
    }
    const auto received = service.received();
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(received[i].app_name, kAppName);
        EXPECT_EQ(received[i].title, cases[i].shown_title);
        EXPECT_EQ(received[i].body, cases[i].shown_body);
        // Nothing else is set: no notice replaced, no icon, actions or hints, the service's own time-out.
        EXPECT_EQ(received[i].replaces_id, 0u);
        EXPECT_EQ(received[i].icon, "");
        EXPECT_EQ(received[i].actions, 0u);
        EXPECT_EQ(received[i].hints, 0u);
        EXPECT_EQ(received[i].timeout, -1);
    }
}

TEST(DesktopNotifications, NoServiceOrNoBusIsAFailureValueAndAServiceLaterIsReached) {
    test::PrivateBus bus;
    test::TempDir nowhere;
    platform::DesktopNotifications without_bus(kAppName, "unix:path=" + (nowhere.path() / "bus").string());
    auto no_bus = show(without_bus, "Напоминание", "");
    const Outcome no_bus_outcome = outcome_of(no_bus);
    ASSERT_TRUE(no_bus_outcome.has_value());
    EXPECT_TRUE(no_bus_outcome->starts_with("нет связи с шиной сеанса D-Bus: ")) << *no_bus_outcome;

    platform::DesktopNotifications notices(kAppName, bus.address());
    auto no_service = show(notices, "Напоминание", "");
    EXPECT_EQ(outcome_of(no_service), "на рабочем столе нет службы уведомлений (org.freedesktop.Notifications)");

    test::FakeNotificationService service(bus.address(), false);
    auto reached = show(notices, "Напоминание", "снова");
    EXPECT_EQ(outcome_of(reached), std::nullopt);
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].body, "снова");
}

TEST(DesktopNotifications, ASlowServiceHoldsNoNoticeBackAndClosingTellsEveryOutcome) {
    test::PrivateBus bus;
    test::FakeNotificationService service(bus.address(), true);
    auto notices = std::make_unique<platform::DesktopNotifications>(kAppName, bus.address());
    auto first = show(*notices, "Первое", "");
    auto second = show(*notices, "Второе", "");
    // Both reached the service although it has answered neither.
    ASSERT_TRUE(service.wait_for(2));
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    notices.reset();
    for (auto* told : {&first, &second})
        EXPECT_EQ(outcome_of(*told), "приложение закрывается");
}

}  // namespace
}  // namespace vrk
