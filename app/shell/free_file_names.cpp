/*
 * Reduces a foreign file name to one component and finds or claims a free place for it in a
 * folder. Both path functions clean the name with safe_file_name, split it once and rebuild it
 * with a rising number. unique_file_path only looks, so its answer can be outdated when used,
 * while write_new_file lets the exclusive open decide.
 */
#include "app/shell/free_file_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/text/unicode.hpp"

namespace vrk::shell {
namespace {

// The length of the UTF-8 sequence starting at `at`, or 0 when it is not a
// valid one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The high bits of the first byte give the claimed length: 0xD0 >> 5 is 6, so two bytes. A
    // stray continuation byte such as 0x80 matches no pattern and gives 0.
    const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || at + n > text.size()) return 0;
    return text::is_valid_utf8(text.substr(at, n)) ? n : 0;
}

// At most `bytes` bytes of `text`, never splitting a character.
std::string_view cut_bytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte left out; while it is a continuation byte, the cut lies inside a
    // character. Cutting "файл" (8 bytes) to 5 steps back to 4 and keeps "фа".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

struct SplitName {
    std::string stem;
    std::string extension;  // with its dot, or empty
};

// A longer tail after the last "." is no file type, just part of the name.
constexpr std::size_t kExtensionBytes = 64;

// At the last "."; a name that starts with its only "." has an empty stem.
SplitName split(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot > kExtensionBytes) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

// stem + " (n)" + extension within the byte limit; the stem gives way.
std::string numbered(const SplitName& parts, unsigned n) {
    const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
    // Cannot wrap below zero: the number takes at most 13 bytes and the extension 64, which leaves
    // the stem at least 178 of 255.
    const std::size_t room = kFileNameBytes - number.size() - parts.extension.size();
    return std::string(cut_bytes(parts.stem, room)) + number + parts.extension;
}

bool something_at(const std::filesystem::path& path) {
    std::error_code error;
    // The link itself is examined, so a dangling link counts as taken. A lookup that fails counts
    // as free, which also ends the caller's numbering loop.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

}  // namespace

std::string safe_file_name(std::string_view name, std::string_view fallback) {
    const auto separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) name = name.substr(separator + 1);
    std::string clean;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t n = sequence_length(name, at);
        // Only one byte is skipped, so a valid character right after a broken one is kept.
        if (n == 0) {
            ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[at]);
        const bool control = n == 1 && (c < 0x20 || c == 0x7F);
        // C1 controls, U+0080 … U+009F, are two bytes C2 80 … C2 9F.
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0;
        if (!control && !c1) clean.append(name.substr(at, n));
        at += n;
    }
    std::string_view kept = text::trim(clean);
    while (!kept.empty() && (kept.front() == '.' || kept.front() == ' ')) kept.remove_prefix(1);
    kept = text::trim(kept);
    // Names such as ".." or "folder/" end up here. The fallback is returned as given, neither
    // cleaned nor cut.
    if (kept.empty()) return std::string(fallback);
    // Number 0 adds no suffix, so this only shortens the stem.
    return numbered(split(kept), 0);
}

std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name, bool overwrite) {
    const std::string safe = safe_file_name(name);
    const auto candidate = folder / safe;
    if (overwrite || !something_at(candidate)) return candidate;
    const SplitName parts = split(safe);
    for (unsigned n = 1;; ++n) {
        auto path = folder / numbered(parts, n);
        if (!something_at(path)) return path;
    }
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, std::string_view name,
                                             std::string_view bytes) {
    const std::string safe = safe_file_name(name);
    const SplitName parts = split(safe);
    for (unsigned n = 0;; ++n) {
        const auto path = folder / numbered(parts, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            // Only a taken name moves on to the next number; another error, such as a missing
            // folder, would repeat for each one.
            if (errno == EEXIST) continue;
            return CoreError::io("не удалось создать " + path.string() + ": " + std::strerror(errno));
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // errno is saved before close and unlink can change it. A write of 0 bytes sets no
                // errno, so EIO stands in.
                const int error = written < 0 ? errno : EIO;
                ::close(fd);
                ::unlink(path.c_str());
                return CoreError::io("не удалось записать " + path.string() + ": " + std::strerror(error));
            }
            done += static_cast<std::size_t>(written);
        }
        // Some file systems report a failed write only at close, so the file counts as saved only
        // after this succeeds.
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            return CoreError::io("не удалось записать " + path.string() + ": " + std::strerror(error));
        }
        return path;
    }
}

}  // namespace vrk::shell
