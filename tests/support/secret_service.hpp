// A Secret Service of the test's own: a private D-Bus session bus and a
// gnome-keyring daemon on it, unlocked with a test password, with HOME and the
// XDG folders in a temporary folder, so that the user's keyring is never
// touched. One per process, from its first use to the end of the process:
// GLib keeps a process's first session-bus connection for good, so a keyring
// started after another one stopped could not be reached.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace vrk::test {

class PrivateKeyring {
public:
    // The process's keyring, started on the first call; this process's session
    // bus is the private one from then on. Nothing, with the reason in
    // `why_not`, when dbus-daemon or gnome-keyring-daemon is not installed;
    // any other failure to start throws.
    static PrivateKeyring* shared(std::string& why_not);
    // Stops both daemons (at the end of the process).
    ~PrivateKeyring();

    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const std::string& bus_address() const { return bus_address_; }

private:
    PrivateKeyring() = default;
    static std::unique_ptr<PrivateKeyring> start(std::string& why_not);

    TempDir dir_;
    std::string bus_address_;
    pid_t bus_pid_ = -1;
    pid_t keyring_pid_ = -1;
    std::optional<std::string> former_address_;
    bool bus_in_use_ = false;  // this process's session bus is the private one
};

}  // namespace vrk::test
