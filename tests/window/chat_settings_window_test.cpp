// The chat and server settings in the real window: a Dovecot mailbox, the fake
// organisation service behind the test CA and the fake homeserver. The server's
// address typed in «Сервер» is checked and saved, the mailbox's chats then come
// online in «Чаты», and «Отключить», once confirmed, switches them off.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_homeserver.hpp"
#include "tests/support/fake_org_service.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль ящика";

TEST(ChatSettingsWindow, TheServerIsSavedAfterItsCheckAndTheChatsComeOnlineAndGoOff) {
    test::TempDir temp;
    test::TestCa ca(temp.path(), "Chat Settings CA", "chat-settings-ca");
    test::ScriptedHttps org(ca.issue_server("org", {"127.0.0.1"}));
    test::FakeHomeserver homeserver;
    test::FakeOrganisation organisation;
    organisation.homeserver = homeserver.url();
    organisation.server_name = homeserver.server_name();
    organisation.internal_domains = {"kordant-mail.test"};
    organisation.mailbox_password = kPassword;
    organisation.chat_access_token = "tok_1";
    test::FakeOrgService service(org, organisation);
    homeserver.accept_jwt("jwt-for-" + std::string(kLogin), service.user_id_of(kLogin));

    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {}, ca.ca_pem()), "");
    auto& page = peers.window->page();
    peers.connect(kLogin, kPassword, 1);
    const auto shots = test::test_output_folder("ChatSettingsWindow");

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.click(page.wait_for("button[data-section='server']"));
    page.type(page.wait_for("#server-address"), org.origin() + "/");
    page.click(page.wait_for(".content button", "Проверить"));
    page.wait_for(".content [role='status']", "Сервер отвечает · " + homeserver.server_name() + " · ");
    page.click(page.wait_for(".content button[type='submit']", "Сохранить"));
    page.wait_for(".content [role='status']", "Сохранено.");
    page.screenshot(shots / "server.png");
    EXPECT_EQ(peers.invoke("chat_config", "{}")["defaultService"], org.origin());

    page.click(page.wait_for("button[data-section='chats']"));
    const std::string card = std::string("article[aria-label='Чаты ") + kLogin + "']";
    page.wait_for(card + " .state", "на связи");
    page.screenshot(shots / "online.png");
    page.click(page.wait_for(card + " button[title='Отключить чаты этого ящика']"));
    page.wait_for(".dialog[role='dialog'] .message", std::string("Отключить чаты ящика ") + kLogin + " на этом устройстве?");
    page.click(page.wait_for(".dialog[role='dialog'] button.danger", "Отключить"));
    page.wait_for(card + " .state", "отключены");
}

}  // namespace
}  // namespace vrk
