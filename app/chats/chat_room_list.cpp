#include "app/chats/chat_room_list.hpp"

#include <algorithm>

#include "app/chats/chat_state.hpp"
#include "chat/store/chat_store.hpp"
#include "core/json/writer.hpp"

namespace vrk::chats {
namespace {

// A mailbox without a connection keeps its rooms on the list while its chats
// are on their way back; "off", "none" and anything else hide them.
bool shows_cached_rooms(const std::string& state) {
    return state == "online" || state == "offline" || state == "relogin" || state == "connecting";
}

Result<std::vector<chat::ChatRoom>> all_rooms(chat::ChatStore& cache) { return cache.rooms_where("1 = 1", {}); }

}  // namespace

void write_json(json::Writer& w, const ChatRoomItem& item) {
    w.begin_object()
        .field("accountId", item.account_id)
        .field("accountEmail", item.account_email)
        .field("muted", item.muted)
        .field("pin", item.pin)
        .field("favorite", item.favorite);
    chat::write_room_fields(w, item.room);
    w.end_object();
}

std::vector<ChatMailbox> shown_chat_mailboxes(const std::vector<ChatMailbox>& mailboxes,
                                              const std::set<std::string>& connected,
                                              const std::vector<ChatBoxStatus>& statuses) {
    std::set<std::string> on_their_way;
    for (const auto& status : statuses)
        if (shows_cached_rooms(status.state)) on_their_way.insert(status.account_id);
    std::vector<ChatMailbox> shown;
    for (const auto& box : mailboxes)
        if (connected.contains(box.account_id) || on_their_way.contains(box.account_id)) shown.push_back(box);
    return shown;
}

Result<std::vector<ChatRoomItem>> merged_chat_rooms(const std::vector<MailboxCache>& mailboxes,
                                                    const chat::ChatsFile& marks) {
    std::vector<ChatRoomItem> items;
    for (const auto& box : mailboxes) {
        VRK_TRY_ASSIGN(auto rooms, all_rooms(*box.cache));
        for (auto& room : rooms) {
            const std::string key = chat::room_key(box.account_id, room.room_id);
            ChatRoomItem item{box.account_id, box.email, marks.muted.contains(key), std::nullopt,
                              marks.favorite.contains(key), std::move(room)};
            if (auto at = std::find(marks.pinned.begin(), marks.pinned.end(), key); at != marks.pinned.end())
                item.pin = static_cast<std::uint64_t>(at - marks.pinned.begin());
            items.push_back(std::move(item));
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const ChatRoomItem& a, const ChatRoomItem& b) {
        if (a.room.invite != b.room.invite) return a.room.invite;
        return a.room.last_ts > b.room.last_ts;
    });
    return items;
}

Result<std::int64_t> unread_chat_messages(const std::vector<MailboxCache>& mailboxes,
                                          const std::set<std::string>& muted) {
    std::int64_t total = 0;
    for (const auto& box : mailboxes) {
        VRK_TRY_ASSIGN(auto rooms, all_rooms(*box.cache));
        for (const auto& room : rooms) {
            if (room.invite) continue;
            total += muted.contains(chat::room_key(box.account_id, room.room_id)) ? room.mentions : room.unread;
        }
    }
    return total;
}

Result<std::vector<ChatRoomItem>> chat_room_list(store::Store& store, ChatState& cs) {
    // The mailbox list is read first: the store lock is never held together
    // with the chat state's.
    const auto mailboxes = chat_mailboxes(store);
    std::set<std::string> connected;
    for (const auto& [id, client] : cs.connected_clients()) connected.insert(id);
    std::vector<MailboxCache> caches;
    for (auto& box : shown_chat_mailboxes(mailboxes, connected, cs.statuses(mailboxes))) {
        VRK_TRY_ASSIGN(auto cache, cs.cache_for(box.account_id));
        caches.push_back({std::move(box.account_id), std::move(box.email), std::move(cache)});
    }
    return merged_chat_rooms(caches, cs.chat_list());
}

Result<std::int64_t> chat_unread_total(ChatState& cs) {
    std::vector<MailboxCache> caches;
    for (const auto& [id, client] : cs.connected_clients())
        if (auto cache = cs.cache_for(id)) caches.push_back({id, {}, std::move(*cache)});
    return unread_chat_messages(caches, cs.chat_list().muted);
}

}  // namespace vrk::chats
