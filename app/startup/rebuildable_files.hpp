// Files of the data folder that the application can rebuild from nothing: the
// Telegram cache "telegram.sqlite" and the chat-list state "chats.json". One that
// cannot be read must not stop the start and with it all mail: it is moved
// aside (kept for a support request, never deleted), the reason is logged, and
// a fresh one takes its place. The main store is not one of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"
#include "core/store/connection.hpp"

namespace vrk::startup {

// Renames the file to "<name>.broken-<unix seconds>" (numbered when that exists)
// together with the "-wal", "-shm" and "-journal" files beside it, and logs why. The new
// path, or nothing when the file could not be moved.
std::optional<std::filesystem::path> set_aside_broken_file(const std::filesystem::path& file,
                                                           std::string_view reason);

// Opens the file with `open`. When that fails and the file exists, it is set
// aside and opened once more, now from nothing; a second failure, or a failure
// without a file to blame, is the answer.
template <class T>
Result<T> open_or_rebuild(const std::filesystem::path& file, const std::function<Result<T>(const std::filesystem::path&)>& open) {
    auto opened = open(file);
    if (opened) return opened;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return opened;
    if (!set_aside_broken_file(file, opened.error().text())) return opened;
    return open(file);
}

// A SQLite cache: opened, probed (a file that is not a database fails here), and
// its tables made or extended by `prepare`; rebuilt when any of it fails.
Result<store::Connection> open_rebuildable_database(const std::filesystem::path& file,
                                                    const std::function<Status(store::Connection&)>& prepare);

// The bytes of a state file: nothing when there is no file, or why it could not be read.
Result<std::optional<std::string>> read_state_file(const std::filesystem::path& file);

// A state file read by `read`: nothing when the file is missing. A file that
// cannot be read, or whose text `read` refuses, is set aside with the refusal
// as the logged reason, and nothing is answered: the caller starts from its
// defaults, and its next save writes the file anew.
template <class T>
std::optional<T> read_rebuildable_file(const std::filesystem::path& file,
                                       const std::function<Result<T>(std::string_view)>& read) {
    auto text = read_state_file(file);
    if (text && !*text) return std::nullopt;
    auto value = text ? read(**text) : Result<T>(text.error());
    if (value) return std::move(*value);
    set_aside_broken_file(file, value.error().detail());
    return std::nullopt;
}

// A JSON state file: its object, or `defaults` when the file is missing. A file
// that cannot be read or holds no JSON object is set aside and `defaults` is
// written in its place (0600); failing to write it is logged and the start goes on.
json::Value read_rebuildable_json(const std::filesystem::path& file, const json::Value& defaults);

}  // namespace vrk::startup
