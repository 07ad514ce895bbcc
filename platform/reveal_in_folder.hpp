// Showing a saved file selected in its folder in the file manager (the stand-in
// for the Windows shell's "show in folder"): the desktop's FileManager1 D-Bus
// service when there is one, else the folder opened with xdg-open (an argument
// list, never a shell). Which file to show is the caller's decision.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vrk::platform {

// The two ways of showing a file; each answers nothing, or why it failed.
// Tests put their own in, so no file manager ever opens.
struct RevealWays {
    // Asks the file manager to show the item of this "file://" address.
    std::function<std::optional<std::string>(const std::string& uri)> show_item;
    // Opens a folder with the desktop's opener.
    std::function<std::optional<std::string>(const std::string& folder)> open_folder;
};

// ShowItems of org.freedesktop.FileManager1 on the session bus, and xdg-open.
RevealWays desktop_reveal_ways();

// ShowItems([uri], "") on the session bus, waiting at most five seconds for
// the answer. Nothing, or the bus's error text.
std::optional<std::string> show_item_over_dbus(const std::string& uri);

// Shows `file` selected in its folder; when the file manager cannot, opens the
// folder. Nothing, or the text of the last failure.
std::optional<std::string> reveal_in_folder(const std::filesystem::path& file, const RevealWays& ways);
std::optional<std::string> reveal_in_folder(const std::filesystem::path& file);

}  // namespace vrk::platform
