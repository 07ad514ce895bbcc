// The chat messages the front end reads from a mailbox's chat cache: a page of
// older history, a window around a moment, one message. Only the cache is
// read, so no connection to the chat server is needed; every answer comes with
// its senders' names corrected. Blocking: callers run these on the blocking pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_state.hpp"
#include "core/chat/chat_message.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// A page holds this many messages unless the caller asks otherwise.
inline constexpr std::int64_t kMessagePageSize = 60;
// A window around a moment holds up to this many on each side of it.
inline constexpr std::int64_t kMessagesAroundSide = 40;

// The `limit` newest messages of the room older than `before` (the newest of
// all without it), oldest first. A negative limit reads every older message.
Result<std::vector<chat::ChatMessage>> chat_message_page(shell::AppState& state, ChatState& cs,
                                                         const std::string& account_id, const std::string& room_id,
                                                         std::optional<std::int64_t> before,
                                                         std::optional<std::int64_t> limit);

// Up to 40 messages at or before `ts` and up to 40 after it, oldest first.
Result<std::vector<chat::ChatMessage>> chat_messages_around(shell::AppState& state, ChatState& cs,
                                                            const std::string& account_id,
                                                            const std::string& room_id, std::int64_t ts);

// The message of any room of the mailbox; none when the cache lacks it.
Result<std::optional<chat::ChatMessage>> chat_message(shell::AppState& state, ChatState& cs,
                                                      const std::string& account_id, const std::string& event_id);

}  // namespace vrk::chats
