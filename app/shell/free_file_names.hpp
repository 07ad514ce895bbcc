// Where a file received from elsewhere (a chat's file, a letter's attachment, a
// document the assistant produced) is saved into a folder: its name reduced to
// one harmless component and, unless overwriting is asked for, numbered before
// its extension until it is free ("archive.tar (1).gz"). What the file holds
// and which folder is chosen are the callers' business.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::shell {

// The longest name most file systems accept, in bytes.
inline constexpr std::size_t kFileNameBytes = 255;

// One component that stays inside its folder: only the part after the last "/"
// or "\", control characters and invalid UTF-8 dropped, leading dots and white
// space removed, and cut to 255 bytes at a character boundary keeping the
// extension. A name with nothing left becomes `fallback`.
std::string safe_file_name(std::string_view name, std::string_view fallback = "файл");

// The path the file would be saved under: folder / safe name; unless
// `overwrite`, numbered " (1)", " (2)" … before the last "." while something
// exists there. Only a choice: saving with write_new_file cannot race.
std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name, bool overwrite);

// Saves `bytes` under the first free numbered name, creating the file
// exclusively (no file of that name, no link, is ever written through), so two
// saves at once, or a file appearing meanwhile, get names of their own. The path
// written, or an I/O error.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, std::string_view name,
                                             std::string_view bytes);

}  // namespace vrk::shell
