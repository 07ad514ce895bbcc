// The application menu's items: the standard labels and custom items whose
// shortcut text may or may not be valid notation.
#include <gtest/gtest.h>

#include "app/shell/menu_items.hpp"

using namespace vrk::shell;

TEST(MenuItems, StandardLabelsCarryTheProductName) {
    EXPECT_EQ(standard_item_label(StandardItem::About), "О программе «Ворна Кордант»");
    EXPECT_EQ(standard_item_label(StandardItem::Hide), "Скрыть «Ворна Кордант»");
    EXPECT_EQ(standard_item_label(StandardItem::Quit), "Завершить «Ворна Кордант»");
    EXPECT_EQ(standard_item_label(StandardItem::SelectAll), "Выбрать всё");
    EXPECT_EQ(standard_item_label(StandardItem::Maximise), "Изменить масштаб");
    // A separator has no text, which is told apart from an empty label by the missing value.
    EXPECT_EQ(standard_item_label(StandardItem::Separator), std::nullopt);
}

TEST(MenuItems, ShortcutsThatDoNotParseAreLeftOut) {
    struct Case {
        const char* text;
        std::optional<Accelerator> parsed;
    };
    // A plus sign both separates and can be the key: "CmdOrCtrl++" names the Plus key, while
    // "CmdOrCtrl+" names none and is refused. F24 is accepted and F25 is not. The other refusals
    // are a repeated modifier, two keys, an unknown modifier, a modifier without a key, an empty
    // text and a letter outside the Latin alphabet.
    const std::vector<Case> cases = {
        {"CmdOrCtrl+N", Accelerator{Accelerator::Ctrl, "N"}},
        {"Shift+Alt+F5", Accelerator{Accelerator::Shift | Accelerator::Alt, "F5"}},
        {"ctrl+,", Accelerator{Accelerator::Ctrl, "Comma"}},
        {"CmdOrCtrl++", Accelerator{Accelerator::Ctrl, "Plus"}},
        {"CommandOrControl+Shift+Enter", Accelerator{Accelerator::Ctrl | Accelerator::Shift, "Enter"}},
        {"F24", Accelerator{0, "F24"}},
        {"CmdOrCtrl+", std::nullopt},
        {"Ctrl+Ctrl+N", std::nullopt},
        {"Ctrl+N+M", std::nullopt},
        {"Hyper+N", std::nullopt},
        {"F25", std::nullopt},
        {"Ctrl", std::nullopt},
        {"", std::nullopt},
        {"Ctrl+Ж", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.parsed) << c.text;

    // An unreadable shortcut costs the item its shortcut and nothing else: it keeps its id and
    // stays enabled, so the menu entry can still be used.
    auto item = custom_item("new-letter", "Новое письмо", "Ctrl+Nope");
    EXPECT_EQ(item.id, "new-letter");
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.accelerator, std::nullopt);
    EXPECT_EQ(custom_item("go-brief", "Сводка", "CmdOrCtrl+1").accelerator, (Accelerator{Accelerator::Ctrl, "1"}));
}
