/*
 * Builds one line of text naming the running system from two sources: the os-release file, parsed
 * into key and value pairs, and the kernel's uname. The reading happens in windows_version(),
 * which passes plain text to os_line(), so the formatting can be run on given strings without
 * touching the machine. A source that fails arrives as empty text, and os_line() drops that part
 * together with its separator.
 */
#include "platform/windows_version.hpp"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace vrk::platform {
namespace {

// A value as the os-release format writes it: bare, in single quotes, or in
// double quotes with backslash escapes.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The backslash is skipped and the next character kept, so a\"b gives a"b. A backslash at
        // the very end has nothing to escape and stays.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::map<std::string, std::string> os_release_fields(std::string_view text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const auto equals = line.find('=');
        // Only the first equals sign splits the line, so A=b=c gives the key A and the value b=c.
        if (line.empty() || line.front() == '#' || equals == std::string::npos) continue;
        fields[line.substr(0, equals)] = unquote(std::string_view(line).substr(equals + 1));
    }
    return fields;
}

std::string file_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string distribution(std::string_view os_release) {
    auto fields = os_release_fields(os_release);
    // Indexing adds a missing key with an empty value, so absent and empty fields are treated
    // alike.
    if (!fields["PRETTY_NAME"].empty()) return fields["PRETTY_NAME"];
    std::string name = fields["NAME"];
    if (!name.empty() && !fields["VERSION"].empty()) name += " " + fields["VERSION"];
    return name;
}

}  // namespace

std::string os_line(std::string_view os_release, std::string_view kernel, std::string_view release,
                    std::string_view machine) {
    std::string line = distribution(os_release);
    std::string core(kernel);
    if (!release.empty()) core += (core.empty() ? "" : " ") + std::string(release);
    if (!core.empty()) line += (line.empty() ? "" : ", ") + core;
    if (!machine.empty()) line += (line.empty() ? "(" : " (") + std::string(machine) + ")";
    return line;
}

std::string windows_version() {
    std::string os_release = file_text("/etc/os-release");
    // Also taken when the first file exists but is empty.
    if (os_release.empty()) os_release = file_text("/usr/lib/os-release");
    struct utsname names {};
    if (::uname(&names) != 0) return os_line(os_release, {}, {}, {});
    return os_line(os_release, names.sysname, names.release, names.machine);
}

}  // namespace vrk::platform
