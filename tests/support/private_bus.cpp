/*
 * Runs a dbus-daemon from a configuration file and socket in a temp folder, and opens client
 * connections to it. The constructor writes the configuration, starts the daemon and reads the
 * address it prints; tests pass that address to `connect_to_bus`. The destructor ends the daemon
 * before the folder member goes.
 */
#include "tests/support/private_bus.hpp"

#include <signal.h>

#include <fstream>
#include <stdexcept>

namespace vrk::test {
namespace {

// Takes ownership of `error` and frees it, so the caller must not touch it afterwards. Null is
// allowed.
std::string error_text(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

std::filesystem::path write_private_bus_config(const std::filesystem::path& dir) {
    const auto config = dir / "bus.conf";
    // No <servicedir>: nothing is started on demand.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
                          << (dir / "bus").string()
                          << "</listen>\n  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    // The temporary stream above is destroyed at the end of its statement, so the file is flushed
    // and closed before a daemon reads it.
    return config;
}

PrivateBus::PrivateBus() {
    const std::string config_arg = "--config-file=" + write_private_bus_config(dir_.path()).string();
    GError* error = nullptr;
    daemon_ = g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                             G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                               &error, "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address", nullptr);
    if (!daemon_) throw std::runtime_error("dbus-daemon did not start (is the dbus package installed?): " +
                                           error_text(error));
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    // Blocks until the daemon has printed its address, which also tells that it is ready for
    // clients. End of file gives null without an error, hence the check on `address_` below.
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, &error);
    g_object_unref(out);
    if (line) address_ = line;
    g_free(line);
    if (error) g_error_free(error);
    if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

PrivateBus::~PrivateBus() {
    if (!daemon_) return;
    g_subprocess_send_signal(daemon_, SIGTERM);
    // Waiting reaps the child and makes sure it is gone before `dir_`, which holds its socket, is
    // destroyed.
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
}

GDBusConnection* connect_to_bus(const std::string& address, GError** error) {
    // The message bus flag makes GIO say Hello to the bus, without which the bus would not route
    // messages for this client. The caller owns the returned reference.
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
}

}  // namespace vrk::test
