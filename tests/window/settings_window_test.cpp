// The settings window in the real window: the theme and palette chosen in
// "Оформление" reach the page's root at once, branded palettes stay hidden
// for a user whose mail matches none, sections whose subsystems are not
// built offer no working control, and every section and the add-mailbox
// dialog are photographed in the light and the dark theme for review; a
// signature made from a template with the drawn brand mark is the one the
// writer offers in its «Подпись» row.
#include <gtest/gtest.h>

#include "tests/support/private_bus.hpp"
#include "tests/window/driven_window.hpp"

namespace vrk {
namespace {

const std::vector<std::string> kSections = {"devices",   "accounts", "calendars",  "chats", "directory", "notify",
                                            "server",    "signatures", "appearance", "model"};

TEST(SettingsWindow, ThemeAndPaletteApplyAndEverySectionIsPhotographedInBothThemes) {
    test::PrivateBus bus;
    test::DrivenWindow window({bus.address()});
    auto& page = window.page();
    const auto shots = test::test_output_folder("SettingsWindow");
    const auto root = [&](const std::string& attribute) {
        return page.execute("return document.documentElement.dataset." + attribute).get<std::string>();
    };

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.click(page.wait_for("button[data-section='appearance']"));
    page.wait_for("[role='radiogroup'][aria-label='Палитра']");
    // No mailbox or organisation names a branded palette: only the plain ones are offered.
    std::vector<std::string> offered;
    for (const auto& tile : page.find_all("[data-palette-tile]")) offered.push_back(*page.attribute(tile, "data-palette-tile"));
    EXPECT_EQ(offered, (std::vector<std::string>{"vorna", "graphite", "emerald"}));
    page.click(page.wait_for("[data-palette-tile='graphite']"));
    EXPECT_EQ(root("palette"), "graphite");
    page.click(page.wait_for("[data-palette-tile='vorna']"));

    for (const std::string theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        page.click(page.wait_for("button[data-section='appearance']"));
        page.click(page.wait_for("[aria-label='Тема'] [role='radio']", theme == "light" ? "Светлая" : "Тёмная"));
        EXPECT_EQ(root("theme"), theme);
        for (const auto& section : kSections) {
            page.click(page.wait_for("button[data-section='" + section + "']"));
            const auto content = page.wait_for(".content[data-section='" + section + "']");
            if (section != "accounts" && section != "calendars" && section != "directory" && section != "appearance" &&
                section != "signatures" && section != "chats" && section != "server") {
                // Not connected yet: said so, and nothing there can be pressed.
                EXPECT_NE(page.text(content).find("пока не подключ"), std::string::npos) << section;
                for (const auto& control : page.find_all(".content[data-section='" + section + "'] button"))
                    EXPECT_FALSE(page.enabled(control)) << section;
            }
            page.screenshot(shots / (section + "-" + theme + ".png"));
        }
        page.click(*page.find("button[data-section='accounts']"));
        page.click(page.wait_for(".content button", "Подключить ящик"));
        page.wait_for("[aria-labelledby='add-mailbox-title']");
        page.screenshot(shots / ("add-mailbox-" + theme + ".png"));
        page.click(page.wait_for("[aria-labelledby='add-mailbox-title'] button[aria-label='Закрыть']"));
        ASSERT_TRUE(page.wait_gone("[aria-labelledby='add-mailbox-title']"));
        page.click(page.wait_for("nav button[aria-label='Настройки']"));
    }
}

TEST(SettingsWindow, SignatureMadeFromTemplateIsOfferedInTheWriter) {
    test::PrivateBus bus;
    test::DrivenWindow window({bus.address()});
    auto& page = window.page();
    const auto shots = test::test_output_folder("SettingsWindow");

    page.click(page.wait_for("nav button[aria-label='Настройки']"));
    page.click(page.wait_for("button[data-section='signatures']"));
    // No signature yet: the templates are open, drawn with the product's mark.
    const auto take = page.wait_for(".card[data-template='vorna:classic'] button", "Взять");
    const auto mark = page.wait_for(".card[data-template='vorna:classic'] img");
    EXPECT_TRUE(page.attribute(mark, "src").value_or("").starts_with("data:image/png;base64,"));
    page.click(take);
    page.wait_for(".signature-editor img");
    page.click(page.wait_for(".actions button", "Сохранить"));
    page.wait_for(".form [role='status']", "Сохранено");
    page.wait_for(".list .item.current .name", "Основная");
    page.screenshot(shots / "signature-from-template.png");
    page.click(page.wait_for("[role='dialog'][aria-label='Настройки'] button[aria-label='Закрыть']"));

    page.click(page.wait_for("nav button[aria-label='Написать']"));
    const auto row = page.wait_for("select.signature-select");
    ASSERT_TRUE(page.wait_until([&] {
        return page.execute("const s = document.querySelector('select.signature-select');"
                            "return s.selectedOptions[0] ? s.selectedOptions[0].textContent : ''").get<std::string>() == "Основная";
    }));
    EXPECT_NE(page.text(row).find("Настроить подписи…"), std::string::npos);
    const auto text = page.wait_for("textarea[aria-label='Текст письма']");
    ASSERT_TRUE(page.wait_until([&] { return page.property(text, "value").find("-- \nИмя Фамилия") != std::string::npos; }))
        << page.property(text, "value");
}

}  // namespace
}  // namespace vrk
