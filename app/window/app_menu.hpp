// The application menu: six submenus of standard items (clipboard, window,
// application) and the program's own items, whose only effect is the "menu"
// event with the item's id, which the page turns into a view or a dialog.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell/menu_items.hpp"
#include "core/events/event_sink.hpp"
#include "platform/window/desktop_window.hpp"

namespace vrk::window {

using AppMenuItem = std::variant<shell::StandardItem, shell::CustomItem>;

struct AppSubmenu {
    std::string title;
    std::vector<AppMenuItem> items;
};

// The whole menu, top to bottom and left to right.
std::vector<AppSubmenu> build_app_menu();

// The data of the About box.
platform::AboutBox about_box();

// The menu as the window shows it. Standard items this desktop has no action
// for (services, hide, hide others, show all) are left out.
std::vector<platform::MenuColumn> window_menu(const std::vector<AppSubmenu>& menu);

// Tells the page which own item was chosen; a failure to deliver is dropped.
void handle_menu_event(events::EventSink& sink, std::string_view id);

}  // namespace vrk::window
