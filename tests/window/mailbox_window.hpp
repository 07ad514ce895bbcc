// The start of a window test with a real mailbox: a private keyring, a Dovecot
// user whose inbox holds the test's letters, and the window over a fresh data
// folder trusting the server's test CA; the bridge calls a test makes, and
// connecting the mailbox from the welcome screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
        window = std::make_unique<DrivenWindow>(DrivenWindow::Options{keyring->bus_address(), std::move(args), window_env});
        return {};
    }

    // Runs a command through the page's bridge and answers its result, failing the test on an error.
    json::Value invoke(const std::string& command, const std::string& args) {
        auto& page = window->page();
        page.execute("window.__done = null; window.__VRK__.invoke('" + command + "', " + args +
                     ").then((v) => (window.__done = {ok: v ?? null}), (e) => (window.__done = {err: String(e)}));");
        EXPECT_TRUE(page.wait_until([&] { return !page.execute("return window.__done").is_null(); }));
        const auto done = page.execute("return window.__done");
        EXPECT_FALSE(done.contains("err")) << command << ": " << done.dump();
        return done.contains("ok") ? done["ok"] : json::Value();
    }

    // The demo-access banner drops in five seconds after start and moves the page under a
    // click; the tests start with it put off for the week, as «Скрыть на неделю» does. The
    // page reads that choice as it starts, so it is started again, back on its welcome screen.
    void put_off_demo_banner() {
        auto& page = window->page();
        page.execute("window.__beforeReload = true; localStorage.setItem('vrk-demo-hint-hidden', String(Date.now())); location.reload();");
        EXPECT_TRUE(page.wait_until([&] {
            try {
                return !page.execute("return window.__beforeReload === true").get<bool>();
            } catch (const std::runtime_error&) {
                return false;  // asked while the page was being replaced
            }
        }));
        page.wait_for("section.welcome button", "Подключить ящик");
    }

    // Connects the Dovecot user from the welcome screen, sending through the SMTP server on `smtp_port`.
    void connect(const std::string& login, const std::string& password, std::uint16_t smtp_port) {
        auto& page = window->page();
        page.wait_for("section.welcome button", "Подключить ящик");
        put_off_demo_banner();
        // The search of new letters after a sync would take the model fake's scripted answers
        // before the views ask for them; the views' tests ask the model themselves.
        invoke("set_setting", "{key: 'proposals_auto', value: '0'}");
        invoke("accounts", "{}");
        const auto servers = "{imapHost: '127.0.0.1', imapPort: " + std::to_string(imap->port()) +
                             ", smtpHost: '127.0.0.1', smtpPort: " + std::to_string(smtp_port) + ", caldav: ''}";
        invoke("add_account_password", "{provider: 'custom', email: '" + login + "', password: '" + password +
                                           "', label: 'Работа', servers: " + servers + "}");
    }

    // Further options of the program, set before start (a short send tick).
    std::vector<std::string> window_args;
    // Its further environment (a PATH with stand-ins for desktop programs).
    std::map<std::string, std::optional<std::string>> window_env;
    PrivateKeyring* keyring = nullptr;
    std::unique_ptr<DovecotServer> imap;
    TempDir temp;
    std::unique_ptr<DrivenWindow> window;
};

}  // namespace vrk::test
