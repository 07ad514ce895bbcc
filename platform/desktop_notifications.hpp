// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): a title and a body under
// the application's name, nothing else. Nobody who sends a notice waits for
// the bus: notices go to a thread of its own, which keeps one private
// connection to the bus. What a notice says, and when one is due, is the caller's.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vrk::platform {

// Nothing when the service took the notice, or why it did not (in Russian).
using NoticeOutcome = std::function<void(std::optional<std::string> failure)>;

class NoticeCourier;

class DesktopNotifications {
public:
    // `bus_address` empty: the session bus that the environment names when
    // the first notice is sent.
    explicit DesktopNotifications(std::string app_name, std::string bus_address = {});
    // Ends the notices' thread; a notice still unanswered has its outcome told
    // as a failure, so no outcome is lost.
    ~DesktopNotifications();

    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // From any thread; returns at once. `done`, when given, is called once, on
    // the notices' thread. Text that is not UTF-8 is shown with U+FFFD in
    // place of the bad bytes, as the bus carries only UTF-8.
    void show(std::string title, std::string body, NoticeOutcome done = {});

private:
    std::string app_name_;
    std::string bus_address_;
    std::mutex mu_;
    std::unique_ptr<NoticeCourier> courier_;  // started with the first notice
};

}  // namespace vrk::platform
