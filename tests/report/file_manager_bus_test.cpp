// The file manager's ShowItems call as it goes over D-Bus, answered by a file
// manager of the test's own on a private session bus, so that no real one is
// ever reached.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/reveal_in_folder.hpp"
#include "tests/support/private_bus.hpp"
#include "tests/support/secret_service.hpp"

using namespace vrk;

namespace {

// Runs a small D-Bus service on its own thread and checks what the caller under test sends to it.
// The test first calls with nobody owning the name and expects an error text, then starts the
// service and expects the call to succeed and be recorded. The service thread creates its context,
// registers the object, asks for the name, reports that it is ready and then runs its loop until
// the destructor stops it. The recorded calls and the ready flag are shared between the threads
// under one mutex.
constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// Owns org.freedesktop.FileManager1 on the bus and records what it is asked to
// show; served from a thread with a main loop of its own.
class FakeFileManager {
public:
    // Returns only once the name request has been answered or the connection has failed, so a test
    // can check ownership at once. The predicate also covers a notification sent before the wait
    // begins.
    explicit FakeFileManager(const std::string& address) {
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return ready_; });
    }
    ~FakeFileManager() {
        // The quit is queued on the service's own context instead of being called directly. If the
        // loop has not started yet, a direct quit would be lost and the join below would never
        // return.
        g_main_context_invoke(
            context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
            loop_);
        thread_.join();
    }
    // Needs no lock: the value is written before the ready flag is set under the mutex, and the
    // constructor has already seen that flag.
    bool owns_name() const { return owns_name_; }
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }

private:
    void serve(const std::string& address) {
        context_ = g_main_context_new();
        // Must come before the object is registered, because GDBus delivers method calls to the
        // context that is the thread's default at that moment.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        GDBusConnection* bus = test::connect_to_bus(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                static_cast<FakeFileManager*>(self)->record(parameters);
                // ShowItems returns nothing, but the call still needs an empty reply, or the
                // caller would wait until its timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        if (bus) {
            // Registered before the name is requested, so whoever sees the name owned also finds
            // the object.
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            GVariant* answer = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (answer) {
                guint32 reply = 0;
                g_variant_get(answer, "(u)", &reply);
                owns_name_ = reply == 1;  // the primary owner
                g_variant_unref(answer);
            }
        }
        {
            // Set even when there is no connection; otherwise the constructor would wait forever.
            std::lock_guard lock(mu_);
            ready_ = true;
        }
        cv_.notify_all();
        g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    void record(GVariant* parameters) {
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        // The & makes the string borrowed from the parameters, so it is copied and not freed,
        // while the iterator is owned here and must be freed.
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        std::vector<std::string> call;
        const gchar* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri)) call.emplace_back(uri);
        // The startup id is stored as the last element, after the addresses.
        call.emplace_back(startup);
        g_variant_iter_free(uris);
        std::lock_guard lock(mu_);
        calls_.push_back(std::move(call));
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool owns_name_ = false;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool ready_ = false;
    std::vector<std::vector<std::string>> calls_;
};

TEST(FileManagerBus, ShowItemsCarriesTheFileAddress) {
    std::string why_not;
    auto* keyring = test::PrivateKeyring::shared(why_not);
    if (!keyring) GTEST_SKIP() << why_not;

    // Nobody owns the name yet: the failure is reported, so the caller opens the folder.
    auto nobody = platform::show_item_over_dbus("file:///tmp/a.txt");
    ASSERT_TRUE(nobody.has_value());
    EXPECT_TRUE(nobody->starts_with("файловый менеджер не ответил: ")) << *nobody;

    FakeFileManager file_manager(keyring->bus_address());
    ASSERT_TRUE(file_manager.owns_name());
    EXPECT_EQ(platform::show_item_over_dbus("file:///tmp/%D0%BE%D1%82%D1%87%D1%91%D1%82%201.txt"), std::nullopt);
    // The escaped address arrives unchanged, followed by an empty startup id.
    EXPECT_EQ(file_manager.calls(), (std::vector<std::vector<std::string>>{
                                        {"file:///tmp/%D0%BE%D1%82%D1%87%D1%91%D1%82%201.txt", ""}}));
}

}  // namespace
