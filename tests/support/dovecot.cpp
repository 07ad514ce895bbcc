/*
 * Runs a Dovecot process whose configuration, user list, certificates, mail and log all live in
 * one temp folder. The constructor opens the folder to Dovecot's users, creates the CA, then
 * writes a configuration and starts the process, up to three times. Each attempt picks a new port,
 * so port() is final only once the constructor has returned.
 */
#include "tests/support/dovecot.hpp"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace vrk::test {
namespace {

constexpr const char* kDovecot = "/usr/sbin/dovecot";

// getpwnam returns a pointer to static storage that later calls may overwrite, so the ids are
// copied out at once.
std::pair<uid_t, gid_t> dovecot_user() {
    const passwd* entry = ::getpwnam("dovecot");
    if (!entry) throw std::runtime_error("dovecot harness: no 'dovecot' user on this machine");
    return {entry->pw_uid, entry->pw_gid};
}

}  // namespace

DovecotServer::DovecotServer(std::vector<User> users, std::string extra_config,
                             std::vector<std::string> certificate_hosts)
    : certificate_names_{"localhost", "127.0.0.1"} {
    namespace fs = std::filesystem;
    // Has to be complete before write_config, which issues the certificate for these names.
    certificate_names_.insert(certificate_names_.end(), certificate_hosts.begin(), certificate_hosts.end());
    // Dovecot's unprivileged processes must reach the sockets and mail below the folder.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    // Created once, outside the loop, so ca_pem() stays the same however many attempts are needed.
    ca_ = std::make_unique<TestCa>(folder_.path(), "Vorna Dovecot Test CA", "dovecot");
    // Another test program may take the free port before Dovecot binds it; then try another.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        // Repeated for each attempt because it chooses the port. It stands outside the try block,
        // so its own failures, such as a missing dovecot user, are not retried.
        write_config(users, extra_config);
        try {
            // -F keeps Dovecot in the foreground, so the started process is the server itself and
            // not a parent that exits. The log is passed as a callback and read when that is
            // called.
            process_.start("dovecot", {kDovecot, "-F", "-c", (folder_.path() / "dovecot.conf").string()}, port_,
                           std::nullopt, [this] { return log(); });
            return;
        } catch (const std::runtime_error&) {
            if (attempt == kAttempts) throw;
        }
    }
}

// A test may have called stop() already, so stopping twice has to work.
DovecotServer::~DovecotServer() { stop(); }

void DovecotServer::stop() { process_.stop(); }

std::string DovecotServer::log() const { return read_file(folder_.path() / "dovecot.log"); }

void DovecotServer::write_config(const std::vector<User>& users, const std::string& extra_config) {
    namespace fs = std::filesystem;
    const fs::path dir = folder_.path();
    const auto certificate = ca_->issue_server("dovecot-server", certificate_names_);
    const auto [uid, gid] = dovecot_user();

    fs::create_directories(dir / "mail");
    // Dovecot's mail processes run under this user and create the maildirs below the folder.
    // Changing the owner needs root.
    if (::chown((dir / "mail").c_str(), uid, gid) != 0)
        throw std::runtime_error("dovecot harness: cannot hand the mail folder to dovecot");

    std::string passwd;
    // One line looks like "anna:{PLAIN}secret::::::". The prefix tells Dovecot that the password
    // is stored unhashed, and the colon separates fields.
    for (const auto& user : users) passwd += user.login + ":{PLAIN}" + user.password + "::::::\n";
    write_text_file(dir / "users", passwd, "dovecot");

    // The port is only found, not reserved, which is why the constructor retries. It must be set
    // before the listener section below uses it.
    port_ = free_loopback_port();
    std::string config;
    config += "protocols = imap\n";
    config += "listen = 127.0.0.1\n";
    // Runtime and state folders of its own keep this server apart from an installed one and from
    // those of other tests.
    config += "base_dir = " + (dir / "run").string() + "\n";
    config += "state_dir = " + (dir / "state").string() + "\n";
    config += "log_path = " + (dir / "dovecot.log").string() + "\n";
    config += "ssl = required\n";
    // The "<" makes Dovecot read the value from the named file.
    config += "ssl_cert = <" + certificate.cert_file.string() + "\n";
    config += "ssl_key = <" + certificate.key_file.string() + "\n";
    config += "ssl_dh = </usr/share/dovecot/dh.pem\n";
    config += "default_login_user = dovenull\n";
    config += "default_internal_user = dovecot\n";
    // Dovecot by default refuses mail users with low uids, and the dovecot system account usually
    // has one.
    config += "first_valid_uid = 1\n";
    // Failed logins are answered without the usual pause, so tests with wrong passwords stay
    // quick.
    config += "auth_failure_delay = 0\n";
    config += "auth_mechanisms = plain login\n";
    config += "mail_location = maildir:" + (dir / "mail").string() + "/%u\n";
    config += "passdb {\n  driver = passwd-file\n  args = " + (dir / "users").string() + "\n}\n";
    config += "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=" + (dir / "mail").string() +
              "/%u\n}\n";
    // One long-lived login process for all connections: tests open many short sessions.
    config += "service imap-login {\n  chroot =\n  service_count = 0\n  process_min_avail = 1\n";
    // Port 0 turns the plain IMAP listener off and leaves only the TLS one.
    config += "  inet_listener imap {\n    port = 0\n  }\n";
    config += "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " + std::to_string(port_) +
              "\n    ssl = yes\n  }\n}\n";
    config += "service anvil {\n  chroot =\n}\n";
    // Comes last because a later setting replaces an earlier one of the same name, so tests can
    // override the values above.
    config += extra_config;
    write_text_file(dir / "dovecot.conf", config, "dovecot");
}

}  // namespace vrk::test
