// The contacts settings in the real window: a Dovecot mailbox connects its address book
// on Radicale from «Контакты» with the server address typed in and shows how many
// addresses came, brings a contact put on the server afterwards in with «Обновить
// сейчас», and after «Убрать», once confirmed, offers the connect form again.
#include <gtest/gtest.h>

#include <string>

#include "tests/caldav/dav_runs.hpp"
#include "tests/support/radicale.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

namespace caldav = calendar::caldav;

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль почты";
// Written in groups with blanks, as the user types it into the form; the server is given the form
// without them.
constexpr const char* kBookPassword = "abcd efgh ijkl mnop";
// Ends in a slash because card names are appended directly, as in
// /anna@kordant-mail.test/contacts/ivan.vcf.
constexpr const char* kBook = "/anna@kordant-mail.test/contacts/";

// Builds a vCard 3.0 with the CRLF line ends the format requires. The values are not escaped, so
// they must hold no commas, semicolons or line breaks.
std::string card(const std::string& uid, const std::string& name, const std::string& address) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nEMAIL:" + address +
           "\r\nEND:VCARD\r\n";
}

TEST(ContactSettingsWindow, ConnectsFromTheSectionRefreshesOnRequestAndRemoves) {
    // Radicale stores the password as typed; the program sends it without its blanks.
    std::string stored = kBookPassword;
    std::erase(stored, ' ');
    test::RadicaleServer books({{kLogin, stored}});
    // The test's own client needs the password without blanks, since that is the one the server
    // knows.
    auto made = caldav::dav_http_client(books.url(), kLogin, stored);
    ASSERT_TRUE(made.ok());
    const auto dav = *made;
    // Creates the collection the cards go into, so it must come before the first PUT. The
    // addressbook resource type is what marks it as a CardDAV contacts book.
    ASSERT_EQ(test::dav_status(
                  dav, "MKCOL", kBook,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                  "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype>"
                  "<D:collection/><CR:addressbook/></D:resourcetype><D:displayname>Контакты"
                  "</D:displayname></D:prop></D:set></D:mkcol>"),
              201)
        << books.log();
    // Expects 201, the status for a newly created resource, so every call uses a new uid.
    const auto put = [&](const std::string& uid, const std::string& name,
                         const std::string& address) {
        ASSERT_EQ(test::dav_status(dav, "PUT", std::string(kBook) + uid + ".vcf",
                                   card(uid, name, address)),
                  201)
            << books.log();
    };
    put("ivan", "Иван Петров", "ivan@partner.test");
    put("olga", "Ольга Смирнова", "olga@supplier.test");

    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {}), "");
    auto& page = peers.window->page();
    page.resize_window(1400, 900);
    // No letter is sent in this test, so the SMTP port is only a filler.
    peers.connect(kLogin, kPassword, 1);
    const auto shots = test::test_output_folder("ContactSettingsWindow");

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.click(page.wait_for("button[data-section='directory']"));
    // Prefixing the selectors with this mailbox's article keeps the clicks inside its own section.
    const std::string section = std::string("article[aria-label='Контакты ") + kLogin + "']";
    // Typed with its blanks: the connection below can succeed only if the program removes them.
    page.type(page.wait_for(section + " input[type='password']"), kBookPassword);
    page.click(page.wait_for(section + " label.check", "Другой сервер CardDAV"));
    page.type(page.wait_for(section + " input[type='url']"), books.url());
    page.screenshot(shots / "connect-form.png");
    page.click(page.wait_for(section + " button[type='submit']", "Подключить контакты"));
    // The two addresses are the cards put on the server before connecting.
    page.wait_for(section + " .head", "2 адр. · обн.");
    page.wait_for(section + " p", "CardDAV · ");
    page.screenshot(shots / "linked.png");

    // Goes straight to the server, so the program learns of it only by reading the book again.
    put("petr", "Пётр Иванов", "petr@partner.test");
    page.click(page.wait_for(section + " button", "Обновить сейчас"));
    // Two earlier cards and the new one make 3. The section's head must follow as well, not just
    // the status line.
    page.wait_for(section + " [role='status']", "Готово: адресов в книге — 3.");
    page.wait_for(section + " .head", "3 адр. · обн.");
    page.screenshot(shots / "refreshed.png");

    page.click(page.wait_for(section + " button", "Убрать"));
    page.wait_for(".dialog[role='dialog'] .message",
                  std::string("Убрать личную книгу контактов ящика ") + kLogin + "?");
    // Looked up inside the dialog because the section's own button carries the same label.
    page.click(page.wait_for(".dialog[role='dialog'] button.danger", "Убрать"));
    // The form's return shows the removal has gone through, so the program's list of links is read
    // only after it.
    page.wait_for(section + " button[type='submit']", "Подключить контакты");
    EXPECT_EQ(peers.invoke("book_links", "{}").size(), 0u);
}

}  // namespace
}  // namespace vrk
