/*
 * Plays the desktop's notification service on a thread with its own GLib main context, so calls
 * are taken while the test's thread blocks. The constructor starts the thread and waits until run
 * has the bus name or has stored a failure. From then on method_call records each notice under the
 * mutex and answers it or keeps the invocation, while wait_for and received look at the records
 * from the test's thread. The destructor stops the loop, and run then finishes the held calls and
 * takes the service off the bus.
 */
#include "tests/notifications/notification_bus.hpp"

#include <chrono>
#include <stdexcept>

namespace vrk::test {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kObject = "/org/freedesktop/Notifications";
// Bounds both the wait for the bus name in the constructor and the wait for notices.
constexpr auto kLongestWait = std::chrono::seconds(30);

// GLib checks incoming calls against this description, so the argument types here must stay in
// step with the format string in method_call.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// Takes ownership of the error and frees it, so the caller must not use it afterwards. A null
// error gives a general text.
std::string take_message(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

FakeNotificationService::FakeNotificationService(const std::string& bus_address, bool hold_answers)
    : hold_answers_(hold_answers) {
    thread_ = std::thread([this, bus_address] { run(bus_address); });
    std::unique_lock lock(mu_);
    // Either outcome ends the wait: the name was acquired, or run stored a reason. If neither
    // comes in time, settled is false.
    const bool settled = changed_.wait_for(lock, kLongestWait, [&] { return ready_ || !failure_.empty(); });
    if (!settled || !failure_.empty()) {
        const std::string why = settled ? failure_ : "the service did not get its name";
        // The service's thread takes this mutex in its callbacks, so joining with it held could
        // block forever.
        lock.unlock();
        g_main_loop_quit(loop_);
        // The destructor does not run when a constructor throws, and destroying a thread that is
        // still joinable would end the process.
        thread_.join();
        throw std::runtime_error(why);
    }
}

FakeNotificationService::~FakeNotificationService() {
    // ready_ is set from a callback inside the loop, so after a successful construction the loop
    // is already running and can be told to quit. The join comes before the unrefs because run
    // uses the loop and the context to its end.
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void FakeNotificationService::run(const std::string& bus_address) {
    // GLib delivers method calls and name callbacks to the context that is the thread's default
    // when they are registered, so this has to come first.
    g_main_context_push_thread_default(context_);
    auto fail = [&](std::string why) {
        std::lock_guard lock(mu_);
        failure_ = std::move(why);
        changed_.notify_all();
    };
    GError* error = nullptr;
    GDBusConnection* bus = connect_to_bus(bus_address, &error);
    if (!bus) {
        fail(take_message(error));
        g_main_context_pop_thread_default(context_);
        return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    const GDBusInterfaceVTable vtable{&FakeNotificationService::method_call, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(bus, kObject, node->interfaces[0], &vtable, this, nullptr,
                                                           nullptr);
    const guint owner = g_bus_own_name_on_connection(
        bus, kName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<FakeNotificationService*>(data);
            std::lock_guard lock(self->mu_);
            self->ready_ = true;
            self->changed_.notify_all();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<FakeNotificationService*>(data);
            std::lock_guard lock(self->mu_);
            // GLib also calls this when the name could not be obtained at all. Only that is a
            // failed start; losing the name after ready_ leaves failure_ empty.
            if (!self->ready_) self->failure_ = "the name is owned by someone else";
            self->changed_.notify_all();
        },
        this, nullptr);
    g_main_loop_run(loop_);

    // An invocation has to be answered once, and answering hands it back to GLib, so the held ones
    // end with an error while the connection is still open. No lock is needed because method_call
    // ran on this same thread.
    for (GDBusMethodInvocation* held : held_)
        g_dbus_method_invocation_return_dbus_error(held, "org.freedesktop.DBus.Error.Failed", "the service ended");
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
}

void FakeNotificationService::method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                          const gchar* method, GVariant* parameters,
                                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationService*>(data);
    if (g_strcmp0(method, "Notify") != 0)
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                          method);
    const gchar *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    // The & strings are borrowed from the parameters and copied into the notice below. The @
    // values are new references, hence the two unrefs.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &title, &body, &actions, &hints,
                  &timeout);
    ReceivedNotice notice{app, replaces, icon, title, body, g_variant_n_children(actions), g_variant_n_children(hints),
                          timeout};
    g_variant_unref(actions);
    g_variant_unref(hints);
    std::size_t count = 0;
    {
        // The notice is recorded before the call is answered, so a test that has seen the outcome
        // finds it in received(). The count after adding serves as the answered id: 1 for the
        // first notice, 2 for the second.
        std::lock_guard lock(self->mu_);
        self->received_.push_back(std::move(notice));
        count = self->received_.size();
        self->changed_.notify_all();
    }
    if (self->hold_answers_) self->held_.push_back(invocation);
    else g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(count)));
}

bool FakeNotificationService::wait_for(std::size_t count) {
    std::unique_lock lock(mu_);
    // Returns at once if enough notices are already there, and more than asked for also counts as
    // success.
    return changed_.wait_for(lock, kLongestWait, [&] { return received_.size() >= count; });
}

std::vector<ReceivedNotice> FakeNotificationService::received() const {
    std::lock_guard lock(mu_);
    return received_;
}

}  // namespace vrk::test
