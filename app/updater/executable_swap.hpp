// Putting a verified release in place of the running program's executable,
// and starting it. The new file is written beside the old one, synced to
// disk, given the old one's mode and renamed over it, then the folder is
// synced: at every moment one complete executable is in place, so an install
// that fails or is killed midway leaves the old program runnable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vrk::updater {

// Where the new executable is written before it replaces `executable`:
// ".<name>.update" in the same folder (a rename works only within one file
// system). A file left there by an interrupted install is written over.
std::filesystem::path staged_path(const std::filesystem::path& executable);

// Writes `bytes` to the staged path and syncs them. Nothing, or what failed
// (with the system's reason, "Permission denied" among them).
std::optional<std::string> stage_executable(std::span<const std::uint8_t> bytes,
                                            const std::filesystem::path& executable);

// Renames the staged file over `executable` and syncs the folder.
std::optional<std::string> commit_executable(const std::filesystem::path& executable);

// Both steps for the executable in the release archive (a member named like
// `executable`'s own file name).
std::optional<std::string> install_release(std::span<const std::uint8_t> archive,
                                           const std::filesystem::path& executable);

// The executable file of this process, read before an install replaces it.
std::optional<std::filesystem::path> own_executable();

// Replaces this process with `executable` started with `args` (the first is
// the program's name). Returns only when it cannot, with the reason.
std::string start_in_place(const std::filesystem::path& executable, const std::vector<std::string>& args);

}  // namespace vrk::updater
