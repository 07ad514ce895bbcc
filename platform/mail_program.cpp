#include "platform/mail_program.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>
#include <fstream>

#include "platform/gerror_text.hpp"

namespace vrk::platform {
namespace {

constexpr const char* kMailtoType = "x-scheme-handler/mailto";

// A program path as the Exec key of a .desktop file takes it: bare when it
// holds none of the characters the format reserves (tools that read the key
// without the format's quoting, such as xdg-mime, then find the program too),
// else in double quotes with the reserved ones escaped; "%" is doubled either
// way, so that no field code is read into a path.
std::string exec_argument(const std::string& value) {
    if (value.find_first_of(" \t\"'\\><~|&;$*?#()`") == std::string::npos) {
        std::string out;
        for (char c : value) out += c == '%' ? std::string("%%") : std::string(1, c);
        return out;
    }
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

}  // namespace

MailProgramState mail_program_state(const std::string& desktop_id) {
    MailProgramState state{.supported = true};
    GAppInfo* current = g_app_info_get_default_for_type(kMailtoType, FALSE);
    if (!current) return state;
    if (const char* id = g_app_info_get_id(current)) state.is_default = desktop_id == id;
    if (const char* name = g_app_info_get_display_name(current)) state.current = name;
    g_object_unref(current);
    return state;
}

std::optional<std::string> make_default_mail_program(const std::string& desktop_id, const std::string& name,
                                                     const std::string& executable) {
    if (executable.find_first_of("\n\r") != std::string::npos) return "путь к программе с переводом строки";
    const std::filesystem::path folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "папка " + folder.string() + ": " + error.message();
    const auto file = folder / desktop_id;
    {
        std::ofstream out(file, std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec_argument(executable)
            << " %u\nMimeType=" << kMailtoType << ";\nNoDisplay=true\nTerminal=false\n";
        if (!out.flush()) return "файл " + file.string() + " не записан";
    }
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    if (!info) return "файл " + file.string() + " не прочитан";
    GError* failure = nullptr;
    const bool set = g_app_info_set_as_default_for_type(G_APP_INFO(info), kMailtoType, &failure);
    g_object_unref(info);
    if (!set) return take_gerror_text(failure);
    return std::nullopt;
}

}  // namespace vrk::platform
