/*
 * Classifies a file as runnable through three independent tests, on its name, its declared type
 * and its first bytes. The first two cut their input down to one lowercase token and look it up in
 * a fixed table; the third compares raw bytes, case included. runs_when_opened joins them with ||,
 * so a later test runs only when the earlier ones found nothing, and an empty argument just fails
 * its own test.
 */
#include "platform/launchable_files.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace vrk::platform {
namespace {

// What the desktop runs, starts an interpreter for, or hands to an installer.
// clang-format off
constexpr std::string_view kRunnableExtensions[] = {
    // launchers and shortcuts
    "desktop", "lnk", "url", "pif",
    // scripts
    "sh", "bash", "zsh", "csh", "ksh", "fish", "command", "py", "pyw", "pyz", "pl", "rb", "php", "lua", "tcl",
    "js", "jse", "vbs", "vbe", "ps1", "bat", "cmd", "wsf", "hta",
    // programs and images
    "run", "bin", "out", "elf", "appimage", "exe", "com", "scr", "msi", "cpl", "jar", "so",
    // packages
    "deb", "rpm", "snap", "flatpakref", "flatpak",
};

// Compared whole with the trimmed, lowercased type, so an entry with a capital letter or a
// parameter would never match.
constexpr std::string_view kRunnableTypes[] = {
    "application/x-desktop",         "application/x-executable",
    "application/x-pie-executable",  "application/x-sharedlib",
    "application/x-shellscript",     "application/x-sh",
    "text/x-shellscript",            "text/x-sh",
    "application/x-msdownload",      "application/x-ms-dos-executable",
    "application/x-dosexec",         "application/vnd.microsoft.portable-executable",
    "application/x-msi",             "application/vnd.appimage",
    "application/x-iso9660-appimage", "application/java-archive",
    "application/x-java-archive",    "application/x-python",
    "text/x-python",                 "application/vnd.debian.binary-package",
};
// clang-format on

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7f become where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool runnable_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    // Only the last extension counts: "notes.txt.SH" gives "sh" and matches, "run.sh.txt" gives
    // "txt" and does not. A name ending in a dot gives an empty string, which is not in the table.
    const std::string extension = lower(file_name.substr(dot + 1));
    return std::find(std::begin(kRunnableExtensions), std::end(kRunnableExtensions), extension) !=
           std::end(kRunnableExtensions);
}

bool runnable_type(std::string_view declared_type) {
    // "type/subtype; parameters"
    std::string_view type = declared_type.substr(0, declared_type.find(';'));
    // With the parameters cut off, " Text/X-Sh ; charset=utf-8" is trimmed at both ends and
    // lowercased to "text/x-sh".
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
        type.remove_suffix(1);
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())))
        type.remove_prefix(1);
    const std::string wanted = lower(type);
    return std::find(std::begin(kRunnableTypes), std::end(kRunnableTypes), wanted) !=
           std::end(kRunnableTypes);
}

// A launcher may open with comments and blank lines; its group header comes
// before any key, well within the first few kilobytes.
bool launcher_content(std::string_view content) {
    constexpr std::string_view kGroup = "[Desktop Entry]";
    const std::string_view head = content.substr(0, 4096);
    // A match in the middle of a line is skipped and the search resumes one byte further, so "#
    // see [Desktop Entry]" does not count but a later line starting with it does.
    for (std::size_t at = head.find(kGroup); at != std::string_view::npos;
         at = head.find(kGroup, at + 1))
        if (at == 0 || head[at - 1] == '\n') return true;
    return false;
}

bool runnable_content(std::string_view content) {
    // The ELF magic is two literals because "\x7fELF" would read the E as one more hex digit of
    // the escape.
    return content.starts_with(
               "\x7f"
               "ELF") ||
           content.starts_with("#!") || content.starts_with("MZ") || launcher_content(content);
}

}  // namespace

bool runs_when_opened(std::string_view file_name, std::string_view declared_type,
                      std::string_view content) {
    return runnable_extension(file_name) || runnable_type(declared_type) ||
           runnable_content(content);
}

}  // namespace vrk::platform
