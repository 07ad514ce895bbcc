// The end of the log file as a problem report carries it: at most the last
// 400 KiB of "vorna.log", starting at a whole line, with values that look like
// secrets masked. Read without the logger's lock; a cut last line is accepted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vrk::shell {

inline constexpr std::uintmax_t kLogTailBytes = 409'600;

// Never fails: no folder, no file or a failed read gives the empty text.
// Invalid UTF-8 becomes U+FFFD.
std::string read_log_tail(const std::optional<std::filesystem::path>& logs);
std::string read_log_tail();  // of log_dir()

}  // namespace vrk::shell
