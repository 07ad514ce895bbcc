// Keeping the rooms from the sync answers. A room is replaced, never changed
// in place, so a snapshot someone holds stays as it was.
#include "chat/matrix/known_rooms.hpp"

#include <algorithm>

#include "chat/client/event_json.hpp"

namespace vrk::chat::matrix {
namespace {

// Folds sync answers and the client's own actions into a map of immutable room snapshots and a map
// of account data, both guarded by one mutex. A writer copies the current KnownRoom, changes the
// copy and stores a new shared pointer, so a reader with the old pointer sees no change. update
// takes no lock: apply and restore call it with mutex_ held, and that mutex is not recursive.
// direct_targets, direct_rooms_with and is_direct also take none and go through direct_chats and
// room, which lock per call, so another task's change may fall between their steps.
std::vector<RoomEvent> state_in(const std::vector<RoomEvent>& events) {
    std::vector<RoomEvent> out;
    for (const auto& event : events)
        if (event.is_state()) out.push_back(event);
    return out;
}

}  // namespace

DirectChats direct_chats_from_json(const json::Value& content) {
    DirectChats chats;
    if (!content.is_object()) return chats;
    for (const auto& [user, rooms] : content.items()) {
        if (!rooms.is_array()) continue;
        // The entry is made before its rooms are read, so a user with an empty array stays in the
        // map with an empty list, while a user whose value is no array gets no entry.
        auto& list = chats[user];
        for (const auto& room : rooms)
            if (room.is_string()) list.push_back(room);
    }
    return chats;
}

json::Value direct_chats_to_json(const DirectChats& chats) {
    json::Value content = json::Value::object();
    for (const auto& [user, rooms] : chats) content[user] = rooms;
    return content;
}

// The caller must hold mutex_. An unknown room starts from an empty KnownRoom, a known one from a
// copy of its last snapshot.
void KnownRooms::update(const std::string& room_id, Membership membership, const std::vector<RoomEvent>& state,
                        const std::vector<RoomEvent>& timeline, const RoomSummary* summary) {
    auto it = rooms_.find(room_id);
    KnownRoom room = it == rooms_.end() ? KnownRoom{} : *it->second;
    room.room_id = room_id;
    room.membership = membership;
    room.apply_state(state);
    // The timeline follows the state section in time, so its state events are applied second; the
    // other order would let older state win.
    room.apply_state(state_in(timeline));
    if (summary) {
        // A summary field that is absent means "unchanged", not zero: with 5 joined members known,
        // a summary that names only 1 invited member leaves the 5 in place.
        if (summary->heroes) room.summary.heroes = summary->heroes;
        if (summary->joined_members) room.summary.joined_members = summary->joined_members;
        if (summary->invited_members) room.summary.invited_members = summary->invited_members;
    }
    rooms_[room_id] = std::make_shared<const KnownRoom>(std::move(room));
}

void KnownRooms::apply(const SyncResponse& response, std::string_view own_user_id) {
    std::lock_guard lock(mutex_);
    // An event without a type or without an object as content is skipped. Of two events with the
    // same type the later one replaces the whole content; nothing is merged.
    for (const auto& event : response.account_data)
        if (auto type = text_member(event, "type"); !type.empty())
            if (const auto* content = json_member(event, "content"); content && content->is_object())
                account_data_[type] = *content;
    for (const auto& [id, room] : response.joined)
        update(id, Membership::Joined, room.state, room.timeline.events, &room.summary);
    for (const auto& [id, room] : response.invited) {
        // An invitation's stripped state is all there is; what an earlier
        // membership left behind would only mislead.
        auto it = rooms_.find(id);
        // Only a change from another membership drops the old room. A repeated invitation builds
        // on the snapshot already held.
        if (it != rooms_.end() && it->second->membership != Membership::Invited) rooms_.erase(it);
        update(id, Membership::Invited, room.invite_state, {}, nullptr);
    }
    for (const auto& [id, room] : response.left) {
        // This has just stored the room, so the rooms_[id] lookups below find a snapshot and never
        // insert a null pointer.
        update(id, Membership::Left, room.state, room.timeline.events, nullptr);
        // A ban arrives among the left rooms; the own membership event tells it apart.
        auto own = rooms_[id]->member(own_user_id);
        if (own && own->membership == Membership::Banned) {
            // The stored snapshot is const and may already be shared, so correcting the membership
            // takes another copy.
            KnownRoom banned = *rooms_[id];
            banned.membership = Membership::Banned;
            rooms_[id] = std::make_shared<const KnownRoom>(std::move(banned));
        }
    }
}

// Null for an unknown room. The returned pointer keeps its snapshot alive after the lock is gone,
// even if the room is replaced or forgotten meanwhile.
std::shared_ptr<const KnownRoom> KnownRooms::room(std::string_view room_id) const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room_id);
    return it == rooms_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<const KnownRoom>> KnownRooms::rooms_with(Membership membership) const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<const KnownRoom>> out;
    for (const auto& [id, room] : rooms_)
        if (room->membership == membership) out.push_back(room);
    return out;
}

// Only the room goes. The "m.direct" data is untouched, so direct_targets can still name users for
// a forgotten room.
void KnownRooms::forget(std::string_view room_id) {
    std::lock_guard lock(mutex_);
    if (auto it = rooms_.find(room_id); it != rooms_.end()) rooms_.erase(it);
}

void KnownRooms::apply_state(std::string_view room_id, const std::vector<RoomEvent>& events) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room_id);
    // Unlike set_membership, this adds no room: the caller gives no membership to file a new one
    // under.
    if (it == rooms_.end()) return;
    KnownRoom room = *it->second;
    room.apply_state(events);
    it->second = std::make_shared<const KnownRoom>(std::move(room));
}

// An unknown room is created here with the membership and no state, so a room just joined can be
// looked up before the next sync fills it.
void KnownRooms::set_membership(std::string_view room_id, Membership membership) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room_id);
    KnownRoom room = it == rooms_.end() ? KnownRoom{} : *it->second;
    room.room_id = std::string(room_id);
    room.membership = membership;
    rooms_[std::string(room_id)] = std::make_shared<const KnownRoom>(std::move(room));
}

DirectChats KnownRooms::direct_chats() const {
    std::lock_guard lock(mutex_);
    auto it = account_data_.find("m.direct");
    return it == account_data_.end() ? DirectChats{} : direct_chats_from_json(it->second);
}

// Replaces the copy held here as a whole and sends nothing; an "m.direct" event in a later sync
// answer replaces it in turn.
void KnownRooms::set_direct_chats(DirectChats chats) {
    std::lock_guard lock(mutex_);
    account_data_["m.direct"] = direct_chats_to_json(chats);
}

// Searches every user's list, since the data is keyed by user and not by room. With @a: [!x, !y]
// and @b: [!y], the room !y gives @a and @b, and !x gives only @a.
std::vector<std::string> KnownRooms::direct_targets(std::string_view room_id) const {
    std::vector<std::string> users;
    for (const auto& [user, rooms] : direct_chats())
        if (std::find(rooms.begin(), rooms.end(), room_id) != rooms.end()) users.push_back(user);
    return users;
}

std::vector<std::string> KnownRooms::direct_rooms_with(std::string_view user_id) const {
    std::vector<std::string> out;
    const auto chats = direct_chats();
    auto it = chats.find(std::string(user_id));
    if (it == chats.end()) return out;
    for (const auto& room_id : it->second) {
        auto known = room(room_id);
        if (!known || known->membership != Membership::Joined) continue;
        const auto targets = direct_targets(room_id);
        // A room listed under several users is no one-to-one chat. With @a: [!x, !y] and @b: [!y],
        // asking for @a gives !x alone, provided it is joined.
        if (targets.size() == 1 && targets.front() == user_id) out.push_back(room_id);
    }
    // The account data may list a room twice and in any order; unique removes only neighbours, so
    // the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool KnownRooms::is_direct(std::string_view room_id, std::string_view own_user_id) const {
    // The "m.direct" data decides first, whatever the membership and even for a room not known
    // here. The invitation's own mark counts only while the room is still an invitation.
    if (!direct_targets(room_id).empty()) return true;
    auto known = room(room_id);
    if (!known || known->membership != Membership::Invited) return false;
    auto invitation = known->invitation(own_user_id);
    return invitation && invitation->is_direct;
}

std::optional<json::Value> KnownRooms::account_data(std::string_view type) const {
    std::lock_guard lock(mutex_);
    auto it = account_data_.find(type);
    if (it == account_data_.end()) return std::nullopt;
    return it->second;
}

json::Value KnownRooms::to_json() const {
    std::lock_guard lock(mutex_);
    json::Value rooms = json::Value::object();
    for (const auto& [id, room] : rooms_) {
        json::Value state = json::Value::array();
        for (const auto& [key, event] : room->state) state.push_back(event.raw);
        // Only the fields that are known are written, so an unknown count does not come back from
        // restore as a count of 0.
        json::Value summary = json::Value::object();
        if (room->summary.heroes) summary["m.heroes"] = *room->summary.heroes;
        if (room->summary.joined_members) summary["m.joined_member_count"] = *room->summary.joined_members;
        if (room->summary.invited_members) summary["m.invited_member_count"] = *room->summary.invited_members;
        rooms[id] = json::Value{{"membership", membership_text(room->membership)},
                                {"state", std::move(state)},
                                {"summary", std::move(summary)}};
    }
    json::Value data = json::Value::object();
    for (const auto& [type, content] : account_data_) data[type] = content;
    return json::Value{{"rooms", std::move(rooms)}, {"account_data", std::move(data)}};
}

void KnownRooms::restore(const json::Value& value) {
    std::lock_guard lock(mutex_);
    // Clearing comes before any check, so a value that is no object leaves the registry empty
    // rather than with its old contents.
    rooms_.clear();
    account_data_.clear();
    if (!value.is_object()) return;
    if (auto data = value.find("account_data"); data != value.end() && data->is_object())
        for (const auto& [type, content] : data->items()) account_data_[type] = content;
    auto rooms = value.find("rooms");
    if (rooms == value.end() || !rooms->is_object()) return;
    for (const auto& [id, saved] : rooms->items()) {
        if (!saved.is_object()) continue;
        auto membership = membership_from_text(text_member(saved, "membership"));
        if (!membership) continue;
        RoomSummary summary = summary_of(saved);
        // The maps were cleared above, so update builds each room from an empty one, by the same
        // path a sync answer takes.
        update(id, *membership, events_of(json_member(saved, "state")), {}, &summary);
    }
}

}  // namespace vrk::chat::matrix
