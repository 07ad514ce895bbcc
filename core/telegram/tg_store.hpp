// TgStore: the Telegram cache "telegram.sqlite" beside the main store: the
// known chats, their stored messages, forum topics, message authors and a small
// key/value table of Telegram settings. Here: opening the file with its schema,
// and the key/value table. Talking to Telegram is the client's business.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::telegram {

class TgStore {
public:
    // Opens (creating when missing) the file, switches it to write-ahead logging,
    // makes the tables and adds the columns later versions brought; an addition
    // that finds its column already there is no failure. The one connection of
    // the process to the file.
    static Result<std::shared_ptr<TgStore>> open(const std::filesystem::path& file);

    // The value under `key`, or nothing when the key was never written.
    Result<std::optional<std::string>> kv_get(std::string_view key);
    // Writes the value, replacing an earlier one.
    Status kv_set(std::string_view key, std::string_view value);

    explicit TgStore(store::Connection conn) : conn_(std::move(conn)) {}
    TgStore(const TgStore&) = delete;
    TgStore& operator=(const TgStore&) = delete;

private:
    // Every operation holds it for its whole run, and takes no other lock meanwhile.
    std::mutex mu_;
    store::Connection conn_;
};

}  // namespace vrk::telegram
