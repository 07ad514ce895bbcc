// The user's Telegram conversations as context for model prompts and views,
// read from the Telegram cache only, never from Telegram: the chats that wait
// for the user, a chat's newest messages as lines, the speaker of a message,
// and the chats with the persons behind some e-mail addresses as one text.
// Nothing here fails: what cannot be read counts as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/chat/transcript_lines.hpp"
#include "core/telegram/tg_store.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::telegram {

// The cache the context readers use, set once by start-up after it opened the
// file and held only while its owner keeps it; until then, and after, they act
// as if there were no Telegram data.
void set_context_store(std::shared_ptr<TgStore> cache);
std::shared_ptr<TgStore> context_store();

// A chat chosen for analysis whose last message waits for the user.
struct TgContextChat {
    std::int64_t chat_id = 0;
    std::string title;
    std::string kind;  // "user" for a chat with one person
    std::int64_t unread = 0;
    std::string last_text;
    std::int64_t last_ts = 0;  // Unix seconds
    bool operator==(const TgContextChat&) const = default;
};

// The chats chosen for analysis with unread messages whose last message is not
// the user's own, the saved-messages chat ("Избранное", exactly) left out,
// newest last message first (pinned first among equals), at most `limit`.
// Empty without a cache.
std::vector<TgContextChat> tg_enabled_chats_for_context(std::size_t limit);

// The same with the cache given.
std::vector<TgContextChat> enabled_chats_for_context(TgStore& cache, std::size_t limit);

// "Вы" for the user's own; the stored sender; the title of a private chat; the
// title of the sender's own chat; else "Участник".
std::string tg_speaker_name(TgStore& cache, const std::optional<TgChat>& chat, const TgMessage& message);

// The chat's newest `limit` messages, oldest first, each with a mark for its
// media (and the transcript of a voice or video message) before its text;
// messages with nothing to show are left out.
std::vector<chat::ChatLine> tg_chat_lines(TgStore& cache, std::int64_t chat_id, std::int64_t limit);

// For each person behind the addresses, once, in the order of the first
// address: each confirmed Telegram link whose chat is marked for analysis
// gives "Telegram с «name»:" and its last 20 messages within 3000 characters;
// the parts one blank line apart. Empty when there is nothing, or no cache.
std::string tg_chat_text_for_context(store::Store& store, const std::vector<std::string>& emails);

// The same with the cache given.
std::string chat_text_for_context(TgStore& cache, store::Store& store, const std::vector<std::string>& emails);

}  // namespace vrk::telegram
