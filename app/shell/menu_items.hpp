// The items of the application menu as the menu builder describes them: the
// standard items the platform carries out (clipboard, window and application
// actions) with their Russian labels, and custom items with an identifier and
// an optional keyboard shortcut. Building the menu from them is the window
// shell's work, on its event loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::shell {

enum class StandardItem {
    About,
    Services,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimise,
    Maximise,
    Separator,
};

// The item's label; the separator has none.
std::optional<std::string_view> standard_item_label(StandardItem item);

// A keyboard shortcut in the notation of menu definitions: modifiers and one
// key joined by "+" ("CmdOrCtrl+N", "Shift+Alt+F5"). "CmdOrCtrl" is Ctrl here.
struct Accelerator {
    enum Modifier : std::uint8_t { Ctrl = 1, Shift = 2, Alt = 4, Super = 8 };
    std::uint8_t modifiers = 0;
    std::string key;  // "N", "5", "F5", "Enter", "Comma" …
    bool operator==(const Accelerator&) const = default;
};

// Nothing when the text is not a shortcut in that notation.
std::optional<Accelerator> parse_accelerator(std::string_view text);

struct CustomItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<Accelerator> accelerator;
};

// A text that is not a shortcut gives an item without one; no error.
CustomItem custom_item(std::string id, std::string label, std::optional<std::string_view> accelerator);

}  // namespace vrk::shell
