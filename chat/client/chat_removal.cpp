// Removing a chat for the user or for everybody; see chat_removal.hpp.
#include "chat/client/chat_removal.hpp"

namespace vrk::chat {

namespace {

using matrix::Membership;

// Removes members one at a time and stops at the first failure, so members already kicked stay out
// while the caller has not yet left. Each call reads the member list afresh, and whoever is no
// longer joined or invited is skipped.
boost::asio::awaitable<Status> remove_other_members(const ChatClient& client, const std::string& room_id) {
    const std::string own = client.own_user_id();
    auto members = co_await client.matrix().members(room_id);
    if (!members) co_return CoreError::chat(members.error().text());
    for (const auto& member : *members) {
        if (member.user_id == own) continue;
        if (member.membership != Membership::Joined && member.membership != Membership::Invited) continue;
        auto kicked = co_await client.matrix().kick(room_id, member.user_id, "чат удалён");
        // Tested before the general failure, because only this code gets the marker text; any
        // other refusal passes on the server's own words.
        if (!kicked && kicked.error().is("M_FORBIDDEN")) co_return CoreError::chat(std::string(kForbiddenForAll));
        if (!kicked) co_return CoreError::chat(kicked.error().text());
    }
    co_return Status{};
}

}  // namespace

boost::asio::awaitable<Status> remove_chat(ChatClient client, std::string room_id, bool for_everybody) {
    auto room = client.room_by_id(room_id);
    if (!room) co_return room.error();
    // A user who is only invited skips the removals and simply leaves, which declines the
    // invitation.
    if (for_everybody && (*room)->membership == Membership::Joined) {
        if (auto removed = co_await remove_other_members(client, room_id); !removed) co_return removed;
    }
    if (auto left = co_await client.matrix().leave(room_id); !left) co_return CoreError::chat(left.error().text());
    // Forgetting only keeps the server's list tidy; the user has left either way.
    if (client.matrix().rooms().room(room_id)) (void)co_await client.matrix().forget(room_id);
    // Local traces go only after the leave succeeded, so a failed leave keeps the chat listed. A
    // cache failure on the next step returns before the notice is raised.
    client.dm_rooms().erase_room(room_id);
    if (auto dropped = client.cache().forget_room(room_id); !dropped) co_return dropped;
    client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
    co_return Status{};
}

}  // namespace vrk::chat
