// The dossier in the real window: a letter synced from Dovecot opens its sender's card
// through the reader's «Досье отправителя», the card shows his name and address, and an
// organisation typed into the card and saved is what the back end's card then holds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/dovecot_mailbox.hpp"
#include "tests/support/web_driver.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль досье";

// The From header supplies both values the card must show: the name and the address that the test
// later looks for, so a change here has to be repeated in the expectations below.
const std::string kLetter = test::letter_of({.message_id = "dossier-1@kordant-mail.test",
                                             .subject = "Договор поставки",
                                             .body = "Направляю договор на согласование.",
                                             .date = "Thu, 05 Mar 2026 10:00:00 +0000",
                                             .from = "Игорь Белов <belov@remont.test>"});

TEST(DossierWindow, TheReaderOpensTheSendersCardWhoseSavedOrganisationTheBackEndKeeps) {
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {kLetter}), "");
    auto& page = peers.window->page();
    // The last argument is the port for outgoing mail. This test sends nothing, so no server has
    // to listen on port 1.
    peers.connect(kLogin, kPassword, 1);
    page.wait_for(".reader h2", "Договор поставки");
    EXPECT_TRUE(page.wait_gone(".splash"));

    page.click(page.wait_for(".reader button[title='Досье отправителя']"));
    const std::string card = "article[aria-label='Карточка человека']";
    page.wait_for(card + " section[aria-label='Адреса и профили'] li", "belov@remont.test");
    // Checked once, without polling, because the wait for the card's address above has already let
    // the view change.
    EXPECT_FALSE(page.find(".reader").has_value());
    const auto name = page.wait_for(card + " input[aria-label='Имя']");
    // The name is read as the input's value property, since typed or filled text is not element
    // text, and polled because the field can appear before it is filled.
    ASSERT_TRUE(page.wait_until([&] { return page.property(name, "value") == "Игорь Белов"; })) << page.property(name, "value");

    const auto organisation = page.wait_for(card + " label input[placeholder^='например, ООО']");
    page.type(organisation, "ООО Ремонт-Сервис");
    const auto save = page.wait_for(card + " header button", "Сохранить");
    // The button becomes enabled once the page has taken in the typed text; clicking earlier would
    // save nothing.
    ASSERT_TRUE(page.wait_until([&] { return page.enabled(save); }));
    page.screenshot(test::test_output_folder("DossierWindow") / "card.png");
    page.click(save);
    // The button is looked up again on each poll, so a redrawn header cannot leave the check
    // holding a stale element. Its disabled state marks the save as done, which the back end query
    // below relies on.
    ASSERT_TRUE(page.wait_until([&] { return !page.enabled(page.wait_for(card + " header button", "Сохранить")); }));

    // Asked of the back end directly, because the input would still show the typed text if nothing
    // had been stored.
    const auto held = peers.invoke("person_card", "{email: 'belov@remont.test', id: null, accounts: null}");
    ASSERT_TRUE(held.contains("person")) << held.dump();
    EXPECT_EQ(held["person"]["org"], "ООО Ремонт-Сервис");
    // Saving the organisation must leave the name taken from the letter untouched.
    EXPECT_EQ(held["person"]["name"], "Игорь Белов");
    EXPECT_EQ(page.property(page.wait_for(card + " label input[placeholder^='например, ООО']"), "value"), "ООО Ремонт-Сервис");
    EXPECT_FALSE(page.find(".toast.error").has_value());
}

}  // namespace
}  // namespace vrk
