// The chat list of all shown mailboxes together and the unread badge, read
// from the mailboxes' chat caches and the user's marks in the chat list.
// Which mailboxes are shown or counted is decided by the callers from the
// connection table and the statuses; nothing here changes anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/chats/chat_box_status.hpp"
#include "app/chats/chat_mailboxes.hpp"
#include "chat/store/chat_room.hpp"
#include "core/chat/chats_file.hpp"
#include "core/error/result.hpp"

namespace vrk::chat {
class ChatStore;
}
namespace vrk::json {
class Writer;
}

namespace vrk::store {
class Store;
}

namespace vrk::chats {

class ChatState;

// One room of the merged list with its mailbox and the user's marks.
struct ChatRoomItem {
    std::string account_id;
    std::string account_email;  // empty when the mailbox is gone from the store
    bool muted = false;
    std::optional<std::uint64_t> pin;  // position among the pinned rooms
    bool favorite = false;
    chat::ChatRoom room;
    bool operator==(const ChatRoomItem&) const = default;
};

// Keys "accountId", "accountEmail", "muted", "pin", "favorite", then the room's.
void write_json(json::Writer& w, const ChatRoomItem& item);

struct MailboxCache {
    std::string account_id;
    std::string email;
    std::shared_ptr<chat::ChatStore> cache;
};

// The mailboxes whose rooms are listed, in mailbox order: a connected one,
// and one still being connected or lost for the moment ("online", "offline",
// "relogin", "connecting") whose cache is still worth showing.
std::vector<ChatMailbox> shown_chat_mailboxes(const std::vector<ChatMailbox>& mailboxes,
                                              const std::set<std::string>& connected,
                                              const std::vector<ChatBoxStatus>& statuses);

// Every room of every cache: invitations first, then the latest activity
// first; equal ones keep mailbox order, then the cache's. Blocking; the first
// failing cache fails the whole list.
Result<std::vector<ChatRoomItem>> merged_chat_rooms(const std::vector<MailboxCache>& mailboxes,
                                                    const chat::ChatsFile& marks);

// Others' unread messages of every room that is not an invitation; a muted
// room counts only those that mention the user. Blocking.
Result<std::int64_t> unread_chat_messages(const std::vector<MailboxCache>& mailboxes,
                                          const std::set<std::string>& muted);

// The page's chat list: the rooms of every mailbox that is connected or on
// its way back (see shown_chat_mailboxes), each cache opened when needed; a
// cache that cannot be opened fails the whole list. Blocking.
Result<std::vector<ChatRoomItem>> chat_room_list(store::Store& store, ChatState& cs);

// The badge: unread messages of the connected mailboxes only; a cache that
// cannot be opened is left out. Blocking.
Result<std::int64_t> chat_unread_total(ChatState& cs);

}  // namespace vrk::chats
