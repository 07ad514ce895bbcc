// TgStore: the Telegram cache "telegram.sqlite" beside the main store: the
// known chats, their stored messages, forum topics, message authors and a small
// key/value table of Telegram settings. Here: opening the file with its schema,
// the key/value table, and reading a chat, the chat list and a chat's latest
// messages. Talking to Telegram is the client's business.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"
#include "core/telegram/tg_message.hpp"

namespace vrk::telegram {

// One stored chat, the fields its readers use.
struct TgChat {
    std::int64_t id = 0;
    std::string kind;  // "user", "bot", "group" or "channel"
    std::string title;
    std::string last_text;
    std::int64_t unread = 0;
    std::int64_t last_ts = 0;  // Unix seconds
    bool last_out = false;     // the last message is the user's own
    bool analyze = false;      // only a stored mark of 1; the default -1 and 0 read as no
    bool operator==(const TgChat&) const = default;
};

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

    // The chat of that id, or nothing.
    Result<std::optional<TgChat>> chat(std::int64_t id);
    // The chats the user chose for analysis (every chat with `all`), pinned
    // ones first, then the newest last message first; at most 1000.
    Result<std::vector<TgChat>> enabled_chats(bool all);
    // The chat's newest `limit` stored messages whose id is below `before` (0:
    // no bound), oldest first; the fields a message row keeps.
    Result<std::vector<TgMessage>> messages_before(std::int64_t chat_id, std::int64_t before, std::int64_t limit);

    explicit TgStore(store::Connection conn) : conn_(std::move(conn)) {}
    TgStore(const TgStore&) = delete;
    TgStore& operator=(const TgStore&) = delete;

private:
    // Every operation holds it for its whole run, and takes no other lock meanwhile.
    std::mutex mu_;
    store::Connection conn_;
};

}  // namespace vrk::telegram
