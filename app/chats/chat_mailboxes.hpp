// The mailboxes that can have chats: the mail accounts on a real provider, in
// the order they were added. Demo mailboxes have no organisation behind them.
#pragma once

#include <string>
#include <vector>

namespace vrk::store {
class Store;
}

namespace vrk::chats {

struct ChatMailbox {
    std::string account_id;
    std::string email;
};

// Takes the store lock itself; a store that cannot be read gives no mailboxes.
std::vector<ChatMailbox> chat_mailboxes(store::Store& store);

}  // namespace vrk::chats
