// The rooms this client knows, kept up to date from its sync answers, and the
// user's direct chats from the "m.direct" account data. Lookups never ask the
// server. Rooms are handed out as snapshots that stay valid while the registry
// moves on; the registry may be shared by tasks.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/matrix/known_room.hpp"
#include "chat/matrix/wire/sync_response.hpp"

namespace vrk::chat::matrix {

// The "m.direct" account data: user id → the ids of the direct chats with them.
using DirectChats = std::map<std::string, std::vector<std::string>>;

DirectChats direct_chats_from_json(const json::Value& content);
json::Value direct_chats_to_json(const DirectChats& chats);

class KnownRooms {
public:
    // Takes in one sync answer: memberships, state from the state and the
    // timeline sections, summaries, and the global account data.
    void apply(const SyncResponse& response, std::string_view own_user_id);

    std::shared_ptr<const KnownRoom> room(std::string_view room_id) const;
    // Rooms with the user's membership `membership`, in room-id order.
    std::vector<std::shared_ptr<const KnownRoom>> rooms_with(Membership membership) const;
    void forget(std::string_view room_id);
    // Takes in state the client fetched itself (the member list), for a room it knows.
    void apply_state(std::string_view room_id, const std::vector<RoomEvent>& events);
    // Records a membership the client brought about itself, before the next
    // sync tells (joined after a join, left after a leave).
    void set_membership(std::string_view room_id, Membership membership);

    DirectChats direct_chats() const;
    void set_direct_chats(DirectChats chats);
    // The users "m.direct" names for the room.
    std::vector<std::string> direct_targets(std::string_view room_id) const;
    // Joined rooms whose direct targets are exactly `user_id`, in room-id order.
    std::vector<std::string> direct_rooms_with(std::string_view user_id) const;
    // The room is a direct chat: it has direct targets, or it is an invitation
    // its inviter marked as direct.
    bool is_direct(std::string_view room_id, std::string_view own_user_id) const;

    // The global account data of that type as last synced; none when never.
    std::optional<json::Value> account_data(std::string_view type) const;

    // All of it as one JSON value and back, for the session's state file.
    json::Value to_json() const;
    // Replaces everything with what to_json wrote; an unreadable room is left out.
    void restore(const json::Value& value);

private:
    void update(const std::string& room_id, Membership membership, const std::vector<RoomEvent>& state,
                const std::vector<RoomEvent>& timeline, const RoomSummary* summary);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const KnownRoom>, std::less<>> rooms_;
    std::map<std::string, json::Value, std::less<>> account_data_;
};

}  // namespace vrk::chat::matrix
