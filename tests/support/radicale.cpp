/*
 * Writes a password file and a configuration into the temp folder, then runs Radicale on them
 * through `process_`. Each start attempt writes the configuration anew, because that is where the
 * port is chosen.
 */
#include "tests/support/radicale.hpp"

#include <stdexcept>

namespace vrk::test {
namespace {

constexpr const char* kRadicale = "/usr/bin/radicale";

}  // namespace

RadicaleServer::RadicaleServer(std::vector<User> users) {
    // Another test program may take the free port before Radicale binds it; then try another.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        write_config(users);
        try {
            // `port_` was set by `write_config` just before, so the process is started with the
            // same port its configuration names.
            process_.start("radicale", {kRadicale, "--config", (folder_.path() / "config").string()}, port_,
                           folder_.path() / "radicale.log", [this] { return log(); });
            return;
        } catch (const std::runtime_error&) {
            // The first two failures lead to a new port; the third is passed on to the caller.
            if (attempt == kAttempts) throw;
        }
    }
}

RadicaleServer::~RadicaleServer() {
    stop();
}

std::string RadicaleServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RadicaleServer::stop() {
    process_.stop();
}

std::string RadicaleServer::log() const {
    return read_file(folder_.path() / "radicale.log");
}

void RadicaleServer::write_config(const std::vector<User>& users) {
    const auto dir = folder_.path();
    std::string passwd;
    // One line per user, as in "ann:secret", which is why a password cannot hold a colon or line
    // end.
    for (const auto& user : users) passwd += user.login + ":" + user.password + "\n";
    write_text_file(dir / "users", passwd, "radicale");

    // Must come before the server section below, which spells the port out.
    port_ = free_loopback_port();
    std::string config;
    config += "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\n";
    config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + (dir / "users").string() + "\n";
    config += "htpasswd_encryption = plain\n";
    config += "delay = 0\n";  // a refused password answers at once
    config += "[storage]\nfilesystem_folder = " + (dir / "collections").string() + "\n";
    config += "[rights]\ntype = owner_only\n";
    config += "[logging]\nlevel = warning\n";
    write_text_file(dir / "config", config, "radicale");
}

}  // namespace vrk::test
