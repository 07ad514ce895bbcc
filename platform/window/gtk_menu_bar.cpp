/*
 * Turns the menu description into GTK widgets and routes each activation back to the caller. The
 * builder gives every item a heap-allocated target, connected to "activate", and adds the item's
 * shortcut to the shared accelerator group under that same signal, so a click and a key press take
 * one path. The activation callback then picks the handler by the entry's action. Handlers are
 * held by pointer, so they must outlive the bar.
 */
#include "platform/window/gtk_menu_bar.hpp"

#include <memory>
#include <utility>

namespace vrk::platform {
namespace {

// The entry is a copy, so the column list may go once the bar is built.
struct ItemTarget {
    const MenuHandlers* handlers;
    MenuEntry entry;
};

void on_activate(GtkMenuItem*, gpointer data) {
    auto* target = static_cast<ItemTarget*>(data);
    if (target->entry.action == MenuAction::Own) {
        if (target->handlers->own) target->handlers->own(target->entry.id);
    } else if (target->handlers->standard) {
        target->handlers->standard(target->entry.action);
    }
}

// GLib calls this when the signal connection's closure is finalised, so the target lives as long
// as the connection.
void free_target(gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); }

GdkModifierType shortcut_modifiers(const MenuShortcut& shortcut) {
    int mods = 0;
    if (shortcut.ctrl) mods |= GDK_CONTROL_MASK;
    if (shortcut.shift) mods |= GDK_SHIFT_MASK;
    if (shortcut.alt) mods |= GDK_MOD1_MASK;
    if (shortcut.super) mods |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mods);
}

}  // namespace

// Letters map to lower-case keyvals because Shift travels as a modifier: "C" gives GDK_KEY_a + 2,
// which is GDK_KEY_c. A lower-case "c" matches nothing and gives 0.
guint shortcut_keyval(const std::string& key) {
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'A' && c <= 'Z') return GDK_KEY_a + static_cast<guint>(c - 'A');
        if (c >= '0' && c <= '9') return GDK_KEY_0 + static_cast<guint>(c - '0');
    }
    static const std::pair<const char*, guint> kNamed[] = {
        {"Comma", GDK_KEY_comma},         {"Period", GDK_KEY_period},       {"Slash", GDK_KEY_slash},
        {"Backslash", GDK_KEY_backslash}, {"Semicolon", GDK_KEY_semicolon}, {"Quote", GDK_KEY_apostrophe},
        {"Backquote", GDK_KEY_grave},     {"BracketLeft", GDK_KEY_bracketleft},
        {"BracketRight", GDK_KEY_bracketright}, {"Equal", GDK_KEY_equal}, {"Minus", GDK_KEY_minus},
        {"Plus", GDK_KEY_plus},           {"Enter", GDK_KEY_Return},        {"Space", GDK_KEY_space},
        {"Tab", GDK_KEY_Tab},             {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete},
        {"Escape", GDK_KEY_Escape},       {"Insert", GDK_KEY_Insert},       {"Home", GDK_KEY_Home},
        {"End", GDK_KEY_End},             {"PageUp", GDK_KEY_Page_Up},      {"PageDown", GDK_KEY_Page_Down},
        {"Up", GDK_KEY_Up},               {"Down", GDK_KEY_Down},           {"Left", GDK_KEY_Left},
        {"Right", GDK_KEY_Right},
    };
    for (auto [name, keyval] : kNamed)
        if (key == name) return keyval;
    // "F5" gives GDK_KEY_F1 + 4; "F0" and "F25" are out of range and fall through to 0.
    if (key.size() >= 2 && key[0] == 'F') {
        const int n = std::atoi(key.c_str() + 1);
        if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
    }
    return 0;
}

GtkWidget* build_menu_bar(const std::vector<MenuColumn>& columns, GtkAccelGroup* accelerators,
                          const MenuHandlers& handlers) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& column : columns) {
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
        bool last_was_separator = true;  // no separator at the top of a column
        for (const auto& entry : column.entries) {
            if (entry.action == MenuAction::Separator) {
                // Skipping leaves the flag set, so a run of any length shrinks to one: A,
                // separator, separator, B keeps a single separator.
                if (last_was_separator) continue;
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                last_was_separator = true;
                continue;
            }
            GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
            g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new ItemTarget{&handlers, entry},
                                  free_target, GConnectFlags(0));
            if (entry.shortcut) {
                // A key name without a keyval leaves the item clickable, just without a shortcut.
                if (const guint keyval = shortcut_keyval(entry.shortcut->key))
                    gtk_widget_add_accelerator(item, "activate", accelerators, keyval,
                                               shortcut_modifiers(*entry.shortcut), GTK_ACCEL_VISIBLE);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
            last_was_separator = false;
        }
        // A trailing separator is dropped as well.
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        // One removal is enough, since the loop never appends two separators in a row. The list is
        // a separate copy, so destroying the widget leaves it valid to free.
        if (GList* last = g_list_last(children); last && GTK_IS_SEPARATOR_MENU_ITEM(last->data))
            gtk_widget_destroy(GTK_WIDGET(last->data));
        g_list_free(children);

        GtkWidget* title = gtk_menu_item_new_with_label(column.label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    return bar;
}

}  // namespace vrk::platform
