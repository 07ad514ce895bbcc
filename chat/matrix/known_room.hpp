// One room as this client knows it from its syncs: the user's membership,
// the room's current state (name, canonical alias, encryption, members with
// their display names and memberships), the summary's heroes and counts, and
// for an invitation its stripped state with the inviter. The computed display
// name is room_name.hpp; the registry of all rooms is known_rooms.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/matrix/wire/room_event.hpp"
#include "chat/matrix/wire/sync_response.hpp"

namespace vrk::chat::matrix {

enum class Membership { Joined, Invited, Left, Knocked, Banned };

// "join", "invite", "leave", "knock", "ban"; none for another text.
std::optional<Membership> membership_from_text(std::string_view text);
std::string_view membership_text(Membership membership);

struct RoomMember {
    std::string user_id;
    std::string display_name;  // from the membership event; empty when it names none
    Membership membership = Membership::Joined;
};

struct Invitation {
    std::string inviter;                      // the user id that sent the invitation
    std::optional<RoomMember> inviter_member;  // the inviter as the invitation's state names it
    bool is_direct = false;                   // the inviter marked the room as a direct chat
};

struct KnownRoom {
    std::string room_id;
    Membership membership = Membership::Joined;
    // Current state by (type, state key), the latest event of each.
    std::map<std::pair<std::string, std::string>, RoomEvent> state;
    RoomSummary summary;

    const RoomEvent* state_event(std::string_view type, std::string_view state_key = "") const;
    // The text of "m.room.name"; none when unset or empty.
    std::optional<std::string> name() const;
    std::optional<std::string> canonical_alias() const;
    // Encrypted when the state holds "m.room.encryption".
    bool encrypted() const;
    std::optional<std::string> topic() const;

    // The members by their membership events, in user-id order.
    std::vector<RoomMember> members() const;
    // Those whose membership is one of `memberships`.
    std::vector<RoomMember> members_with(std::initializer_list<Membership> memberships) const;
    std::optional<RoomMember> member(std::string_view user_id) const;
    // The member's display name, else the user id.
    std::string member_name(std::string_view user_id) const;

    // For a pending invitation of `own_user_id`: who sent it; none when the
    // state does not say.
    std::optional<Invitation> invitation(std::string_view own_user_id) const;

    // Takes in the state events, in order (later ones replace earlier ones).
    void apply_state(const std::vector<RoomEvent>& events);
};

}  // namespace vrk::chat::matrix
