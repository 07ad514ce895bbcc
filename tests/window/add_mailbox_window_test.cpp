// A new user's first minutes, in the real window: from the empty mail section
// the add-mailbox dialog is opened, a mailbox of a company domain is given the
// servers of a Dovecot (IMAP) and an aiosmtpd (SMTP) the test runs on
// 127.0.0.1, a wrong password is refused in Russian, the right one connects,
// the dialog closes and the first synchronisation reports its progress to the
// page until the mailbox shows its letters in settings. Screenshots of the
// dialog land in the test's output folder.
#include <gtest/gtest.h>

#include <fstream>

#include "core/mail/imap/command.hpp"
#include "core/mail/imap/session.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/server_process.hpp"
#include "tests/window/driven_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-e2e.test";
constexpr const char* kPassword = "верный пароль";
constexpr int kLetters = 3;

void append_letters(std::uint16_t port) {
    boost::asio::io_context io;
    test::run_async(io, [port]() -> boost::asio::awaitable<bool> {
        mail::ImapAuth auth(mail::ImapAuth::Password{kPassword});
        auto session = co_await mail::imap_open_session("127.0.0.1", port, kLogin, std::move(auth));
        if (!session) throw std::runtime_error(session.error().text());
        for (int n = 1; n <= kLetters; ++n) {
            mail::imap::Command append("APPEND");
            append.string("INBOX").literal("From: Борис <boris@kordant-e2e.test>\r\nTo: " + std::string(kLogin) +
                                           "\r\nSubject: Письмо " + std::to_string(n) + "\r\nMessage-ID: <window-" +
                                           std::to_string(n) + "@kordant-e2e.test>\r\n\r\nТекст.\r\n");
            if (!co_await session->client().run(append)) throw std::runtime_error("APPEND refused");
        }
        co_return true;
    }());
}

// aiosmtpd's own command-line server: the form only needs an SMTP port that answers.
class SmtpPeer {
public:
    SmtpPeer() : port_(test::free_loopback_port()) {
        process_.start("aiosmtpd",
                       {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_)},
                       port_, std::nullopt, [] { return std::string(); });
    }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    test::ServerProcess process_;
};

TEST(AddMailboxWindow, WrongPasswordRefusedThenTheMailboxConnectsAndSynchronises) {
    std::string why_not;
    auto* keyring = test::PrivateKeyring::shared(why_not);
    ASSERT_NE(keyring, nullptr) << why_not;
    test::DovecotServer imap(std::vector<test::DovecotServer::User>{{kLogin, kPassword}});
    ASSERT_TRUE(net::add_test_trust_anchor(imap.ca_pem()));
    append_letters(imap.port());
    SmtpPeer smtp;

    test::TempDir temp;
    const auto ca_file = temp.path() / "ca.pem";
    std::ofstream(ca_file) << imap.ca_pem();
    test::DrivenWindow window({keyring->bus_address(), {"--test-trust", ca_file.string()}});
    auto& page = window.page();
    const auto shots = test::test_output_folder("AddMailboxWindow");

    page.click(page.wait_for("section.pane button", "Подключить ящик"));
    page.wait_for("[role='dialog'][aria-labelledby='add-mailbox-title']");
    page.click(page.wait_for("[role='radio']", "Свой сервер"));
    page.type(page.wait_for("input[name='email']"), kLogin);
    // Leaving the address asks for its servers; nothing answers for this domain.
    page.click(page.wait_for("input[name='password']"));
    page.wait_for("legend", "не нашлись — подставлены по домену");
    EXPECT_EQ(page.property(*page.find("input[name='imapHost']"), "value"), "mail.kordant-e2e.test");

    page.type(*page.find("input[name='imapHost']"), "127.0.0.1");
    page.type(*page.find("input[name='imapPort']"), std::to_string(imap.port()));
    page.type(*page.find("input[name='smtpHost']"), "127.0.0.1");
    page.type(*page.find("input[name='smtpPort']"), std::to_string(smtp.port()));
    page.type(*page.find("input[name='label']"), "Работа");
    page.type(*page.find("input[name='password']"), "неверный");
    page.screenshot(shots / "dialog-filled.png");
    page.click(page.wait_for("button[type='submit']", "Подключить"));
    page.wait_for("[role='dialog'] [role='alert']", "Сервер не принял адрес или пароль");
    page.screenshot(shots / "dialog-refused.png");
    // The form keeps what was typed.
    EXPECT_EQ(page.property(*page.find("input[name='imapHost']"), "value"), "127.0.0.1");

    page.execute("window.__progress = []; window.__VRK__.listen('sync-progress', (m) => window.__progress.push(m.payload));");
    page.type(*page.find("input[name='password']"), kPassword);
    page.click(page.wait_for("button[type='submit']", "Подключить"));
    ASSERT_TRUE(page.wait_gone("[aria-labelledby='add-mailbox-title']")) << page.execute("return document.body.innerText");

    ASSERT_TRUE(page.wait_until([&] {
        return page.execute("return window.__progress.some((p) => p.phase === 'done')").get<bool>();
    })) << page.execute("return JSON.stringify(window.__progress)");
    EXPECT_EQ(page.execute("return window.__progress[0].accountId"), "custom:anna@kordant-e2e.test");
    page.screenshot(shots / "mailbox-synchronised.png");

    // Settings list the mailbox under its name with the letters it now holds.
    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    const std::string card = "article.mailbox[data-account='custom:anna@kordant-e2e.test']";
    page.wait_for(card, "Во «Входящих» 3 письма, загружены все");
    EXPECT_EQ(page.property(*page.find(card + (" input[aria-label='Название ящика anna@kordant-e2e.test']")),
                            "value"),
              "Работа");
    EXPECT_NE(page.text(*page.find(card)).find("Свой сервер · anna@kordant-e2e.test"), std::string::npos);
    page.screenshot(shots / "settings-mailbox.png");
}

}  // namespace
}  // namespace vrk
