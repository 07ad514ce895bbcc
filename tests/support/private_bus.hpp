// A session bus of a test's own: dbus-daemon with a configuration that starts
// no service on demand, so a name nobody owns stays unowned whatever is
// installed on the machine.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace vrk::test {

// Writes that configuration into `dir`, listening on the socket `dir`/bus;
// answers the configuration file's path.
std::filesystem::path write_private_bus_config(const std::filesystem::path& dir);

// A client connection to the bus at `address`, registered with it under a
// name of its own; null (with `error` set, when given) when it cannot be made.
GDBusConnection* connect_to_bus(const std::string& address, GError** error = nullptr);

class PrivateBus {
public:
    // Throws when dbus-daemon cannot be started.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    GSubprocess* daemon_ = nullptr;
    std::string address_;
};

}  // namespace vrk::test
