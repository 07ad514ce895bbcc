/*
 * Tries to have the file manager select the file and falls back to opening its folder. The work
 * goes through the two functions in RevealWays, and the overload without that argument supplies
 * the desktop's own. The path is made absolute first, as both the address and the parent folder
 * are derived from it.
 */
#include "platform/reveal_in_folder.hpp"

#include <gio/gio.h>

#include "platform/gerror_text.hpp"
#include "platform/system_opener.hpp"

namespace vrk::platform {
namespace {

constexpr int kBusAnswerMillis = 5000;

// The file's "file://" address with every byte that needs it escaped, or
// nothing for a path GLib cannot express.
std::optional<std::string> file_uri(const std::filesystem::path& file) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (!uri) {
        // Called only to free the error; the text is dropped because the caller falls back to the
        // folder.
        take_gerror_text(error);
        return std::nullopt;
    }
    std::string text(uri);
    g_free(uri);
    return text;
}

}  // namespace

std::optional<std::string> show_item_over_dbus(const std::string& uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return "сеансовая шина недоступна: " + take_gerror_text(error);
    // The "^as" format takes a null-terminated array of strings, so the final nullptr marks its
    // end.
    const gchar* items[] = {uri.c_str(), nullptr};
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kBusAnswerMillis, nullptr,
        &error);
    g_object_unref(bus);
    if (!answer) return "файловый менеджер не ответил: " + take_gerror_text(error);
    g_variant_unref(answer);
    return std::nullopt;
}

RevealWays desktop_reveal_ways() { return RevealWays{show_item_over_dbus, open_with_system}; }

std::optional<std::string> reveal_in_folder(const std::filesystem::path& file, const RevealWays& ways) {
    std::error_code ignored;
    std::filesystem::path whole = std::filesystem::absolute(file, ignored);
    // std::filesystem::absolute returns an empty path on error; the path as given is then used.
    if (whole.empty()) whole = file;
    if (auto uri = file_uri(whole)) {
        // An empty result means success. A failure text, a timeout included, is discarded, so the
        // caller sees only what open_folder returns.
        if (!ways.show_item(*uri)) return std::nullopt;
    }
    // Without a file manager on the bus the folder is the most we can show.
    return ways.open_folder(whole.parent_path().string());
}

std::optional<std::string> reveal_in_folder(const std::filesystem::path& file) {
    return reveal_in_folder(file, desktop_reveal_ways());
}

}  // namespace vrk::platform
