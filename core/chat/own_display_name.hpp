// The name the user goes by in the chats reached through a mailbox: derived
// each time from the mailbox's sender name and the user's own names, never
// stored. Telling the chat server is the chat connection's.
#pragma once

#include <string>
#include <string_view>

namespace vrk::store {
class Store;
}

namespace vrk::chat {

// The mailbox's sender name, trimmed, when it is not empty and holds no "@"
// (an address is no name to show); else the first of the user's own names;
// else, with no name known or a store that cannot be read, the empty text.
// Takes the store lock for each read, so the caller must not hold it.
std::string chat_display_name(store::Store& store, std::string_view account_id);

}  // namespace vrk::chat
