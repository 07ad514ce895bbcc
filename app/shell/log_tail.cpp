#include "app/shell/log_tail.hpp"

#include <fstream>
#include <system_error>

#include "app/shell/log_folder.hpp"
#include "app/shell/secret_mask.hpp"
#include "core/text/unicode.hpp"

namespace vrk::shell {

std::string read_log_tail(const std::optional<std::filesystem::path>& logs) {
    if (!logs) return {};
    const auto file = *logs / "vorna.log";
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const std::uintmax_t start = !error && size >= kLogTailBytes ? size - kLogTailBytes : 0;
    if (!in.seekg(static_cast<std::streamoff>(start))) return {};
    // The logger may append meanwhile; never take more than the tail's size.
    std::string bytes(kLogTailBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string text = text::repair_utf8(bytes);
    if (start != 0) {
        // The first line is most likely cut in the middle.
        if (const auto line_end = text.find('\n'); line_end != std::string::npos) text.erase(0, line_end + 1);
    }
    return mask_secrets(text);
}

std::string read_log_tail() { return read_log_tail(log_dir()); }

}  // namespace vrk::shell
