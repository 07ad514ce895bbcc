/*
 * Builds the application's menu as data, translates it into the columns the window shows, and
 * reports the choice of an own item to the page. build_app_menu mixes standard items with the
 * program's own; window_menu walks that list, giving own items their id and optional shortcut and
 * standard items an action from window_action. A chosen own item travels on as its id through
 * handle_menu_event. Nothing here keeps state between calls.
 */
#include "app/window/app_menu.hpp"

#include "app/window/window_config.hpp"
#include "core/events/emit.hpp"

namespace vrk::window {
namespace {

using shell::StandardItem;

AppMenuItem own(const char* id, const char* label, std::optional<std::string_view> accelerator = std::nullopt) {
    return shell::custom_item(id, label, accelerator);
}

// An empty result means the window has no action for the item, and window_menu then drops it. The
// switch has no default, so a compiler that warns about unhandled enumerators points at a
// StandardItem added without a decision here.
std::optional<platform::MenuAction> window_action(StandardItem item) {
    using platform::MenuAction;
    switch (item) {
        case StandardItem::About: return MenuAction::About;
        case StandardItem::Quit: return MenuAction::Quit;
        case StandardItem::CloseWindow: return MenuAction::CloseWindow;
        case StandardItem::Undo: return MenuAction::Undo;
        case StandardItem::Redo: return MenuAction::Redo;
        case StandardItem::Cut: return MenuAction::Cut;
        case StandardItem::Copy: return MenuAction::Copy;
        case StandardItem::Paste: return MenuAction::Paste;
        case StandardItem::SelectAll: return MenuAction::SelectAll;
        case StandardItem::FullScreen: return MenuAction::FullScreen;
        case StandardItem::Minimise: return MenuAction::Minimise;
        case StandardItem::Maximise: return MenuAction::Maximise;
        case StandardItem::Separator: return MenuAction::Separator;
        case StandardItem::Services:
        case StandardItem::Hide:
        case StandardItem::HideOthers:
        case StandardItem::ShowAll: return std::nullopt;
    }
    return std::nullopt;
}

// Splits the modifier bit mask into separate flags. The initialiser is positional, so its order
// must match the fields of MenuShortcut: a mask of Ctrl and Shift becomes true, true, false,
// false, then the key.
platform::MenuShortcut window_shortcut(const shell::Accelerator& accelerator) {
    using A = shell::Accelerator;
    return {(accelerator.modifiers & A::Ctrl) != 0, (accelerator.modifiers & A::Shift) != 0,
            (accelerator.modifiers & A::Alt) != 0, (accelerator.modifiers & A::Super) != 0, accelerator.key};
}

}  // namespace

// The ids of own items are a contract with the page, which gets them unchanged in the "menu"
// event; renaming one here means changing the page too.
std::vector<AppSubmenu> build_app_menu() {
    const StandardItem sep = StandardItem::Separator;
    return {
        {"Ворна Кордант",
         {StandardItem::About, sep, own("settings", "Настройки…", "CmdOrCtrl+,"), sep, StandardItem::Services, sep,
          StandardItem::Hide, StandardItem::HideOthers, StandardItem::ShowAll, sep, StandardItem::Quit}},
        {"Файл",
         {own("compose", "Новое письмо", "CmdOrCtrl+N"), own("assistant", "Помощник", "CmdOrCtrl+K"), sep,
          own("sync", "Проверить почту", "CmdOrCtrl+Shift+N"), sep, StandardItem::CloseWindow}},
        {"Правка",
         {StandardItem::Undo, StandardItem::Redo, sep, StandardItem::Cut, StandardItem::Copy, StandardItem::Paste,
          StandardItem::SelectAll}},
        {"Вид",
         {own("go-brief", "Сегодня", "CmdOrCtrl+1"), own("go-inbox", "Входящие", "CmdOrCtrl+2"),
          own("go-calendar", "Календарь", "CmdOrCtrl+3"), own("go-proposals", "Предложения", "CmdOrCtrl+4"),
          own("go-tasks", "Задачи", "CmdOrCtrl+5"), own("go-dossier", "Досье", "CmdOrCtrl+6"),
          own("go-chats", "Чаты", "CmdOrCtrl+7"), sep, StandardItem::FullScreen}},
        {"Окно", {StandardItem::Minimise, StandardItem::Maximise}},
        {"Справка",
         {own("help", "Справка по «Ворна Корданту»", "CmdOrCtrl+Shift+/"), own("shortcuts", "Горячие клавиши")}},
    };
}

// The name and version are the same constants the command bridge returns for "plugin:app|name" and
// "plugin:app|version", so the box and the page agree.
platform::AboutBox about_box() {
    return {std::string(kProductName), std::string(kAppVersion),
            "Кордант с ИИ для руководителей: важное — вовремя, личное — при вас."};
}

std::vector<platform::MenuColumn> window_menu(const std::vector<AppSubmenu>& menu) {
    std::vector<platform::MenuColumn> columns;
    for (const auto& submenu : menu) {
        platform::MenuColumn column{submenu.title, {}};
        for (const auto& item : submenu.items) {
            if (const auto* custom = std::get_if<shell::CustomItem>(&item)) {
                platform::MenuEntry entry{platform::MenuAction::Own, custom->id, custom->label, std::nullopt};
                if (custom->accelerator) entry.shortcut = window_shortcut(*custom->accelerator);
                column.entries.push_back(std::move(entry));
                continue;
            }
            const auto standard = std::get<StandardItem>(item);
            const auto action = window_action(standard);
            // Of the eleven items in the first submenu, four have no action, so its column ends up
            // with seven entries.
            if (!action) continue;
            // Standard entries carry an empty id and no shortcut and are told apart by their
            // action; an item without a label gets an empty text.
            column.entries.push_back({*action, {}, std::string(shell::standard_item_label(standard).value_or("")), {}});
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

void handle_menu_event(events::EventSink& sink, std::string_view id) {
    (void)events::emit_str_event(sink, "menu", id);
}

}  // namespace vrk::window
