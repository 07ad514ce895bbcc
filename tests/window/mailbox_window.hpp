// The start of a window test with a real mailbox: a private keyring, a Dovecot
// user whose inbox holds the test's letters, and the window over a fresh data
// folder trusting the server's test CA. Connecting the mailbox is the test's.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dovecot.hpp"
#include "tests/support/dovecot_mailbox.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/window/driven_window.hpp"

namespace vrk::test {

struct MailboxWindow {
    // Empty when all started; else why not (no keyring on this machine).
    // `also_trusted`: further CA certificates in PEM the window trusts (an SMTP server's).
    std::string start(const std::string& login, const std::string& password, const std::vector<std::string>& letters,
                      const std::string& also_trusted = {}) {
        std::string why_not;
        keyring = PrivateKeyring::shared(why_not);
        if (keyring == nullptr) return why_not;
        imap = std::make_unique<DovecotServer>(std::vector<DovecotServer::User>{{login, password}});
        append_to_inbox(*imap, login, password, letters);
        const auto ca_file = temp.path() / "ca.pem";
        std::ofstream(ca_file) << imap->ca_pem() << also_trusted;
        std::vector<std::string> args = {"--test-trust", ca_file.string()};
        args.insert(args.end(), window_args.begin(), window_args.end());
        window = std::make_unique<DrivenWindow>(DrivenWindow::Options{keyring->bus_address(), std::move(args)});
        return {};
    }

    // Further options of the program, set before start (a short send tick).
    std::vector<std::string> window_args;
    PrivateKeyring* keyring = nullptr;
    std::unique_ptr<DovecotServer> imap;
    TempDir temp;
    std::unique_ptr<DrivenWindow> window;
};

}  // namespace vrk::test
