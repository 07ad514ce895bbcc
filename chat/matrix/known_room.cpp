// The state of a room, read from its state events.
#include "chat/matrix/known_room.hpp"

#include <algorithm>

#include "chat/client/event_json.hpp"

namespace vrk::chat::matrix {
namespace {

// Takes null so that the result of state_event() can be passed straight in. An empty text counts
// as none, which is how a cleared name or topic reads as unset.
std::optional<std::string> content_text(const RoomEvent* event, const char* key) {
    std::string text = event ? text_member(event->content, key) : std::string();
    if (text.empty()) return std::nullopt;
    return text;
}

// The state key of a membership event is the member's user id, so an event without one yields no
// member. A missing or unknown membership yields none as well, while a missing display name only
// leaves that field empty.
std::optional<RoomMember> json_member(const RoomEvent& event) {
    if (event.type != "m.room.member" || !event.state_key || event.state_key->empty()) return std::nullopt;
    auto membership = membership_from_text(content_text(&event, "membership").value_or(""));
    if (!membership) return std::nullopt;
    return RoomMember{*event.state_key, content_text(&event, "displayname").value_or(""), *membership};
}

}  // namespace

// The match is exact, so "Join" gives none.
std::optional<Membership> membership_from_text(std::string_view text) {
    if (text == "join") return Membership::Joined;
    if (text == "invite") return Membership::Invited;
    if (text == "leave") return Membership::Left;
    if (text == "knock") return Membership::Knocked;
    if (text == "ban") return Membership::Banned;
    return std::nullopt;
}

std::string_view membership_text(Membership membership) {
    switch (membership) {
        case Membership::Joined: return "join";
        case Membership::Invited: return "invite";
        case Membership::Left: return "leave";
        case Membership::Knocked: return "knock";
        case Membership::Banned: return "ban";
    }
    return "leave";
}

// The pointer leads into the state map. It stays valid while other entries are added, but
// apply_state() may overwrite the event behind it.
const RoomEvent* KnownRoom::state_event(std::string_view type, std::string_view state_key) const {
    auto it = state.find({std::string(type), std::string(state_key)});
    return it == state.end() ? nullptr : &it->second;
}

std::optional<std::string> KnownRoom::name() const { return content_text(state_event("m.room.name"), "name"); }

std::optional<std::string> KnownRoom::canonical_alias() const {
    return content_text(state_event("m.room.canonical_alias"), "alias");
}

// Only the event's presence counts, not its content. As apply_state() never removes entries, a
// room once encrypted stays so here.
bool KnownRoom::encrypted() const { return state_event("m.room.encryption") != nullptr; }

std::optional<std::string> KnownRoom::topic() const { return content_text(state_event("m.room.topic"), "topic"); }

// The map sorts by type and then state key, which gives the user-id order. Membership events that
// json_member() refuses are left out.
std::vector<RoomMember> KnownRoom::members() const {
    std::vector<RoomMember> out;
    for (const auto& [key, event] : state)
        if (key.first == "m.room.member")
            if (auto member = json_member(event)) out.push_back(std::move(*member));
    return out;
}

std::vector<RoomMember> KnownRoom::members_with(std::initializer_list<Membership> memberships) const {
    std::vector<RoomMember> out;
    for (auto& member : members())
        if (std::find(memberships.begin(), memberships.end(), member.membership) != memberships.end())
            out.push_back(std::move(member));
    return out;
}

std::optional<RoomMember> KnownRoom::member(std::string_view user_id) const {
    const RoomEvent* event = state_event("m.room.member", user_id);
    return event ? json_member(*event) : std::nullopt;
}

std::string KnownRoom::member_name(std::string_view user_id) const {
    auto found = member(user_id);
    return found && !found->display_name.empty() ? found->display_name : std::string(user_id);
}

// The inviter is the sender of the user's own membership event. The inviter's own member entry may
// be absent from the state, and then inviter_member is none while the invitation still stands.
std::optional<Invitation> KnownRoom::invitation(std::string_view own_user_id) const {
    const RoomEvent* own = state_event("m.room.member", own_user_id);
    if (!own || content_text(own, "membership") != "invite" || own->sender.empty()) return std::nullopt;
    Invitation invitation;
    invitation.inviter = own->sender;
    invitation.inviter_member = member(own->sender);
    auto direct = own->content.find("is_direct");
    // Only a JSON true counts; a missing member or the text "true" gives false.
    invitation.is_direct = direct != own->content.end() && direct->is_boolean() && direct->get<bool>();
    return invitation;
}

// Events without a state key are skipped, but an empty key is a real one: "m.room.name" is stored
// under it. Events must come oldest first, since names "A" then "B" leave "B".
void KnownRoom::apply_state(const std::vector<RoomEvent>& events) {
    for (const auto& event : events)
        if (event.state_key) state[{event.type, *event.state_key}] = event;
}

}  // namespace vrk::chat::matrix
