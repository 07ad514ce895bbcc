#include "platform/desktop_notifications.hpp"

#include <gio/gio.h>

#include <deque>
#include <optional>
#include <utility>

#include "platform/gerror_text.hpp"
#include "platform/threads.hpp"

namespace vrk::platform {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kObject = "/org/freedesktop/Notifications";

struct Notice {
    std::string title;
    std::string body;
    NoticeOutcome done;
};

void tell(const NoticeOutcome& done, std::optional<std::string> failure) {
    if (done) done(std::move(failure));
}

std::string valid_utf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

constexpr const char* kClosingText = "приложение закрывается";
constexpr std::size_t kThreadStack = 8 * 1024 * 1024;

}  // namespace

// The notices' thread: its own main context, so answers from the bus are
// handled here whatever thread sent the notice and whether or not anyone runs
// the toolkit's loop. Everything below but post() and the destructor runs on it.
class NoticeCourier {
public:
    NoticeCourier(std::string app_name, std::string bus_address)
        : app_name_(std::move(app_name)), bus_address_(std::move(bus_address)) {
        // Named, so a crash report says which thread it was.
        thread_.emplace("vrk-notices", kThreadStack, [this] { run(); });
    }

    ~NoticeCourier() {
        // Cancelled from here, so that a connection still being made gives up
        // at once rather than when the bus answers.
        g_cancellable_cancel(cancel_);
        invoke([this] { stopping_ = true; });
        thread_->join();
        g_object_unref(cancel_);
        g_main_context_unref(context_);  // destroys any task source left
    }

    void post(Notice notice) {
        invoke([this, notice = std::move(notice)]() mutable { take(std::move(notice)); });
    }

private:
    using Task = std::function<void()>;

    void invoke(Task task) {
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<Task*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
    }

    void run() {
        g_main_context_push_thread_default(context_);
        // Ends only once every call and the connection attempt have answered,
        // so each outcome is told and no callback outlives this object.
        while (!stopping_ || in_flight_ > 0 || connecting_) g_main_context_iteration(context_, TRUE);
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        g_main_context_pop_thread_default(context_);
    }

    void take(Notice notice) {
        if (stopping_ || g_cancellable_is_cancelled(cancel_)) return tell(notice.done, kClosingText);
        // A bus that went away (a new desktop session) is reached anew.
        if (bus_ && g_dbus_connection_is_closed(bus_)) {
            g_object_unref(bus_);
            bus_ = nullptr;
        }
        if (bus_) return send(std::move(notice));
        waiting_.push_back(std::move(notice));
        if (!connecting_) connect();
    }

    void connect() {
        std::string address = bus_address_;
        if (address.empty()) {
            GError* error = nullptr;
            gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancel_, &error);
            if (!found) return fail_waiting("нет шины сеанса D-Bus: " + take_gerror_text(error));
            address = found;
            g_free(found);
        }
        connecting_ = true;
        // A connection of our own, not the process's shared one: that one ends
        // the process when its bus closes.
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancel_, &NoticeCourier::connected, this);
    }

    static void connected(GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<NoticeCourier*>(data);
        self->connecting_ = false;
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
        if (!bus) {
            const bool closing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            const std::string why = take_gerror_text(error);
            return self->fail_waiting(closing ? kClosingText : "нет связи с шиной сеанса D-Bus: " + why);
        }
        self->bus_ = bus;
        auto waiting = std::exchange(self->waiting_, {});
        for (auto& notice : waiting) self->send(std::move(notice));
    }

    void fail_waiting(const std::string& why) {
        auto waiting = std::exchange(waiting_, {});
        for (auto& notice : waiting) tell(notice.done, why);
    }

    void send(Notice notice) {
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        const std::string title = valid_utf8(notice.title);
        const std::string body = valid_utf8(notice.body);
        // No id to replace, no icon, no actions, no hints; the service's own display time.
        GVariant* arguments = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", title.c_str(), body.c_str(),
                                            &actions, &hints, -1);
        ++in_flight_;
        g_dbus_connection_call(bus_, kService, kObject, kService, "Notify", arguments, G_VARIANT_TYPE("(u)"),
                               G_DBUS_CALL_FLAGS_NONE, -1, cancel_, &NoticeCourier::answered,
                               new std::pair<NoticeCourier*, NoticeOutcome>(this, std::move(notice.done)));
    }

    static void answered(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<NoticeCourier*, NoticeOutcome>> call(
            static_cast<std::pair<NoticeCourier*, NoticeOutcome>*>(data));
        --call->first->in_flight_;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
            g_variant_unref(reply);
            return tell(call->second, std::nullopt);
        }
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return tell(call->second, kClosingText);
        }
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            g_error_free(error);
            return tell(call->second, "на рабочем столе нет службы уведомлений (" + std::string(kService) + ")");
        }
        tell(call->second, "служба уведомлений не приняла уведомление: " + take_gerror_text(error));
    }

    const std::string app_name_;
    const std::string bus_address_;
    GMainContext* context_ = g_main_context_new();
    GCancellable* cancel_ = g_cancellable_new();
    std::optional<NamedThread> thread_;

    GDBusConnection* bus_ = nullptr;
    std::deque<Notice> waiting_;  // for the connection
    bool connecting_ = false;
    int in_flight_ = 0;
    bool stopping_ = false;
};

DesktopNotifications::DesktopNotifications(std::string app_name, std::string bus_address)
    : app_name_(std::move(app_name)), bus_address_(std::move(bus_address)) {}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(std::string title, std::string body, NoticeOutcome done) {
    std::lock_guard lock(mu_);
    if (!courier_) courier_ = std::make_unique<NoticeCourier>(app_name_, bus_address_);
    courier_->post(Notice{std::move(title), std::move(body), std::move(done)});
}

}  // namespace vrk::platform
