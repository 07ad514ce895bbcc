/*
 * Answers three kinds of history request in the same two steps: copy messages out of the mailbox's
 * cache, then let a ChatNameResolver over the main store correct the names in that copy. A failure
 * to get the cache or to read from it returns at once, before the resolver is made.
 */
#include "app/chats/message_pages.hpp"

#include "app/chats/chat_name_resolver.hpp"
#include "chat/store/chat_store.hpp"

namespace vrk::chats {

// The names are corrected after the cache has let go of its connection: the
// store lookups never run under the chat cache's lock.

Result<std::vector<chat::ChatMessage>> chat_message_page(shell::AppState& state, ChatState& cs,
                                                         const std::string& account_id, const std::string& room_id,
                                                         std::optional<std::int64_t> before,
                                                         std::optional<std::int64_t> limit) {
    VRK_TRY_ASSIGN(auto cache, cs.cache_for(account_id));
    // Only an absent limit becomes 60; a given one, including 0 or a negative number, is passed on
    // unchanged.
    VRK_TRY_ASSIGN(auto page, cache->messages_before(room_id, before, limit.value_or(kMessagePageSize)));
    ChatNameResolver(state.store()).correct(page);
    return page;
}

Result<std::vector<chat::ChatMessage>> chat_messages_around(shell::AppState& state, ChatState& cs,
                                                            const std::string& account_id,
                                                            const std::string& room_id, std::int64_t ts) {
    VRK_TRY_ASSIGN(auto cache, cs.cache_for(account_id));
    VRK_TRY_ASSIGN(auto window, cache->messages_around(room_id, ts, kMessagesAroundSide));
    // The correction works in place on the returned window and does not write the names back to
    // the cache.
    ChatNameResolver(state.store()).correct(window);
    return window;
}

Result<std::optional<chat::ChatMessage>> chat_message(shell::AppState& state, ChatState& cs,
                                                      const std::string& account_id, const std::string& event_id) {
    VRK_TRY_ASSIGN(auto cache, cs.cache_for(account_id));
    VRK_TRY_ASSIGN(auto message, cache->message(event_id));
    // A message that is not cached is an empty success rather than an error, so there may be
    // nothing to correct.
    if (message) ChatNameResolver(state.store()).correct(*message);
    return message;
}

}  // namespace vrk::chats
