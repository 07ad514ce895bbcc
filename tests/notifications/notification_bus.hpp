// A notification service on a test's own session bus that records each notice
// and answers it, or holds the answers until the test lets them go. Waits are
// bounded, never sleeps.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_bus.hpp"

namespace vrk::test {

// One Notify call as the service received it.
struct ReceivedNotice {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string icon;
    std::string title;
    std::string body;
    std::size_t actions = 0;
    std::size_t hints = 0;
    std::int32_t timeout = 0;
};

class FakeNotificationService {
public:
    // Owns org.freedesktop.Notifications on the bus before it returns.
    FakeNotificationService(const std::string& bus_address, bool hold_answers);
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // False when fewer than `count` notices arrived within half a minute.
    bool wait_for(std::size_t count);
    std::vector<ReceivedNotice> received() const;

private:
    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
    void run(const std::string& bus_address);

    const bool hold_answers_;
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    std::thread thread_;

    mutable std::mutex mu_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::string failure_;
    std::vector<ReceivedNotice> received_;
    std::vector<GDBusMethodInvocation*> held_;  // only the service's thread touches it
};

}  // namespace vrk::test
