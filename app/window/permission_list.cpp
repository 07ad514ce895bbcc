/*
 * Decides by exact name whether a shell command is on a fixed list, and by its beginning whether a
 * link may be opened. The list is kept as a table grouped by module, expanded into sorted full
 * names on first use, and served from that single copy both to callers who want the whole list and
 * to the lookup. The prefix test, the lookup and the refusal text do not call one another, so a
 * caller has to combine them: a name with the right prefix is not yet an admitted one.
 */
#include "app/window/permission_list.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vrk::window {
namespace {

struct ModuleGrant {
    std::string_view module;
    std::vector<std::string_view> commands;
};

// The order of modules and commands in the table is free, because the names are sorted after they
// are joined: module "event" with command "emit_to" becomes "plugin:event|emit_to".
std::vector<std::string> build_names() {
    const ModuleGrant grants[] = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
          "version", "tauri_version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
          "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
          "text"}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
          "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
          "register_listener", "remove_active", "request_permission", "show"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
          "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
          "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
          "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
          "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title",
          // beyond the window module's default set
          "destroy", "set_always_on_top", "set_focus", "set_fullscreen", "set_min_size", "set_position", "set_size",
          "start_dragging"}},
    };
    std::vector<std::string> names;
    for (const auto& grant : grants)
        for (auto command : grant.commands)
            names.push_back("plugin:" + std::string(grant.module) + "|" + std::string(command));
    // The lookup is a binary search, which misses names if this order is lost.
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string_view>& names() {
    // The views point into these strings, so they are built first, destroyed last and never
    // changed afterwards.
    static const std::vector<std::string> owned = build_names();
    static const std::vector<std::string_view> views(owned.begin(), owned.end());
    return views;
}

}  // namespace

std::span<const std::string_view> admitted_shell_commands() { return names(); }

bool is_shell_command(std::string_view name) { return name.starts_with("plugin:"); }

// The whole name must match, byte for byte: "plugin:window|set_focus" is found, "window|set_focus"
// is not.
bool shell_command_admitted(std::string_view name) {
    const auto& all = names();
    return std::binary_search(all.begin(), all.end(), name);
}

std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

// Compares only the beginning, so "mailto:" alone is accepted, while an empty text or a "file:"
// address is not.
bool opener_url_admitted(std::string_view url) {
    return url.starts_with("mailto:") || url.starts_with("tel:") || url.starts_with("http://") ||
           url.starts_with("https://");
}

}  // namespace vrk::window
