// A new user's first minutes, in the real window: from the empty mail section
// the add-mailbox dialog is opened, a mailbox of a company domain is given the
// servers of a Dovecot (IMAP) and an aiosmtpd (SMTP) the test runs on
// 127.0.0.1, a wrong password is refused in Russian, the right one connects,
// the dialog closes and the first synchronisation reports its progress to the
// page until the mailbox's letters are listed and shown in settings. Screenshots of the
// dialog land in the test's output folder.
#include <gtest/gtest.h>

#include <fstream>

#include <sqlite3.h>

#include "app/secrets/credentials.hpp"
#include "app/secrets/vault.hpp"
#include "platform/credential_store/secret_service_store.hpp"
#include "platform/data_folder.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/dovecot_mailbox.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/server_process.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-e2e.test";
constexpr const char* kPassword = "верный пароль";
constexpr int kLetters = 3;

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

// The peers of one test and the window over a fresh data folder: a private
// keyring, Dovecot with the user's letters, aiosmtpd, the test CA trusted.
class AddMailboxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> letters;
        for (int n = 1; n <= kLetters; ++n)
            letters.push_back(test::plain_letter("window-" + std::to_string(n) + "@kordant-e2e.test",
                                                 "Письмо " + std::to_string(n), "Текст."));
        ASSERT_EQ(peers_.start(kLogin, kPassword, letters), "");
        imap_ = peers_.imap.get();
        window_ = peers_.window.get();
    }

    test::WebDriverSession& page() { return window_->page(); }

    // Opens the dialog from the empty mail section and fills it for the test's
    // servers, the password left to the caller.
    void fill_dialog() {
        auto& page = this->page();
        page.click(page.wait_for("section.welcome button", "Подключить ящик"));
        page.wait_for("[role='dialog'][aria-labelledby='add-mailbox-title']");
        page.click(page.wait_for("[role='radio']", "Свой сервер"));
        page.type(page.wait_for("input[name='email']"), kLogin);
        // Leaving the address asks for its servers; nothing answers for this domain.
        page.click(page.wait_for("input[name='password']"));
        page.wait_for("legend", "не нашлись — подставлены по домену");
        EXPECT_EQ(page.property(*page.find("input[name='imapHost']"), "value"), "mail.kordant-e2e.test");
        page.type(*page.find("input[name='imapHost']"), "127.0.0.1");
        page.type(*page.find("input[name='imapPort']"), std::to_string(imap_->port()));
        page.type(*page.find("input[name='smtpHost']"), "127.0.0.1");
        page.type(*page.find("input[name='smtpPort']"), std::to_string(smtp_.port()));
        page.type(*page.find("input[name='label']"), "Работа");
    }

    // Signs in with the right password and waits for the first synchronisation's end.
    void connect_and_wait_for_sync() {
        auto& page = this->page();
        page.execute("window.__progress = []; window.__VRK__.listen('sync-progress', (m) => window.__progress.push(m.payload));");
        page.type(*page.find("input[name='password']"), kPassword);
        page.click(page.wait_for("button[type='submit']", "Подключить"));
        ASSERT_TRUE(page.wait_gone("[aria-labelledby='add-mailbox-title']")) << page.execute("return document.body.innerText");
        ASSERT_TRUE(page.wait_until([&] {
            return page.execute("return window.__progress.some((p) => p.phase === 'done')").get<bool>();
        })) << page.execute("return JSON.stringify(window.__progress)");
        EXPECT_EQ(page.execute("return window.__progress[0].accountId"), kAccountId);
    }

    // A vault of its own each time: a vault reads the keyring once and keeps it.
    bool stored_password() {
        secrets::Vault vault(std::make_shared<platform::SecretServiceStore>(platform::kAppIdentifier));
        auto found = secrets::vault_get_credentials(vault, "account:" + kAccountId);
        return found && found->has_value();
    }
    // The store is read beside the running program, as another reader would.
    int stored_rows(const std::string& table) {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2((window_->data_folder() / "vrk.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &query, nullptr) == SQLITE_OK &&
                sqlite3_step(query) == SQLITE_ROW)
                count = sqlite3_column_int(query, 0);
            sqlite3_finalize(query);
        }
        sqlite3_close(db);
        return count;
    }

    const std::string kAccountId = std::string("custom:") + kLogin;
    const std::string kCard = "article.mailbox[data-account='" + kAccountId + "']";
    test::MailboxWindow peers_;
    test::DovecotServer* imap_ = nullptr;
    test::DrivenWindow* window_ = nullptr;
    SmtpPeer smtp_;
};

TEST_F(AddMailboxWindow, WrongPasswordRefusedThenTheMailboxConnectsAndSynchronises) {
    auto& page = this->page();
    const auto shots = test::test_output_folder("AddMailboxWindow");
    fill_dialog();
    page.type(*page.find("input[name='password']"), "неверный");
    page.screenshot(shots / "dialog-filled.png");
    page.click(page.wait_for("button[type='submit']", "Подключить"));
    page.wait_for("[role='dialog'] [role='alert']", "Сервер не принял адрес или пароль");
    page.screenshot(shots / "dialog-refused.png");
    // The form keeps what was typed.
    EXPECT_EQ(page.property(*page.find("input[name='imapHost']"), "value"), "127.0.0.1");

    connect_and_wait_for_sync();
    // The mail section the dialog was opened from lists the letters it brought in.
    EXPECT_TRUE(page.wait_until([&] { return page.find_all(".mail-list .row").size() == kLetters; }))
        << page.execute("return document.body.innerText");
    page.screenshot(shots / "mailbox-synchronised.png");

    // Settings list the mailbox under its name with the letters it now holds.
    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.wait_for(kCard, "Во «Входящих» 3 письма, загружены все");
    EXPECT_EQ(page.property(*page.find(kCard + " input[aria-label='Название ящика " + kLogin + "']"), "value"), "Работа");
    EXPECT_NE(page.text(*page.find(kCard)).find(std::string("Свой сервер · ") + kLogin), std::string::npos);
    // The owner card knows the mailbox's address as the user's main one; the
    // mailbox stands in no organisation, and its chats are not switched on.
    page.wait_for(".card.owner .chip", std::string("★ ") + kLogin + " ящик");
    // The chat state comes with its own answer, after the organisation's.
    EXPECT_EQ(page.text(page.wait_for(kCard + " .org", "чаты выключены")), "Без организации — почта и свои модели · чаты выключены");
    // Names typed into the card are kept and come back as the owner's names.
    page.wait_for(".card.owner .warn", "Имя не найдено");
    page.type(*page.find(".card.owner input[placeholder='Иван Петров, Ваня, ivanp']"), "Анна Смирнова, Аня\uE004");
    page.wait_for(".card.owner span.chip", "Анна Смирнова");
    EXPECT_TRUE(page.find_all(".card.owner .warn").empty());
    page.screenshot(shots / "settings-mailbox.png");
}

// After connecting, the mailbox is renamed and removed from the settings: the
// rail follows the new name, and removal takes its letters from the store and
// its password from the keyring.
TEST_F(AddMailboxWindow, RenamedThenRemovedWithItsLettersAndPassword) {
    auto& page = this->page();
    fill_dialog();
    connect_and_wait_for_sync();
    EXPECT_TRUE(stored_password());
    EXPECT_EQ(stored_rows("messages"), kLetters);

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.wait_for(kCard, "загружены все");
    const std::string name_field = kCard + " input[aria-label='Название ящика " + kLogin + "']";
    // Enter leaves the field, which saves the name.
    page.type(*page.find(name_field), std::string("Почта отдела") + "\uE007");
    // The list reloaded from the store carries the new name.
    page.wait_for(kCard + " button[aria-label='Удалить ящик Почта отдела']");

    page.click(*page.find(kCard + " button[aria-label='Удалить ящик Почта отдела']"));
    page.click(page.wait_for(kCard + " .question button", "Удалить"));
    page.wait_for(".content", "Ящиков пока нет.");
    EXPECT_FALSE(stored_password());
    EXPECT_EQ(stored_rows("messages"), 0);
}

// "Начать с нуля": after the question, every mailbox with its letters and
// password is gone and the reloaded page invites to connect one again.
TEST_F(AddMailboxWindow, StartingFromScratchLeavesAFreshStoreAndTheInvitation) {
    auto& page = this->page();
    fill_dialog();
    connect_and_wait_for_sync();
    ASSERT_EQ(stored_rows("messages"), kLetters);

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.wait_for(kCard, "загружены все");
    page.click(page.wait_for(".card.reset label.check", "Забыть и адрес сервера"));
    page.click(page.wait_for(".card.reset button", "Удалить всё и начать с нуля"));
    const std::string question = "[role='dialog'][aria-label^='Удалить с этого устройства все ящики']";
    page.wait_for(question);
    page.screenshot(test::test_output_folder("AddMailboxWindow") / "reset-question.png");
    page.click(page.wait_for(question + " button", "Удалить всё"));

    // The page reloads over the emptied store: the empty mail section again.
    page.click(page.wait_for("section.welcome button", "Подключить ящик"));
    page.wait_for("[role='dialog'][aria-labelledby='add-mailbox-title']");
    EXPECT_EQ(stored_rows("accounts"), 0);
    EXPECT_EQ(stored_rows("messages"), 0);
    EXPECT_FALSE(stored_password());
}

}  // namespace
}  // namespace vrk
