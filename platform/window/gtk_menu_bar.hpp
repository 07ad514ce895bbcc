// The window's menu bar on GTK: columns of items with their shortcuts on the
// window's accelerator group. Standard actions are carried out through the
// callbacks the window gives; own items report their id.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window/desktop_window.hpp"

namespace vrk::platform {

struct MenuHandlers {
    std::function<void(const std::string& id)> own;
    std::function<void(MenuAction action)> standard;
};

// The key's toolkit value for a shortcut's key name, or 0 when it has none.
guint shortcut_keyval(const std::string& key);

// A menu bar with every column. Separators at the top or bottom of a column,
// or next to another separator, are left out.
GtkWidget* build_menu_bar(const std::vector<MenuColumn>& columns, GtkAccelGroup* accelerators,
                          const MenuHandlers& handlers);

}  // namespace vrk::platform
