// Naming a room. Heroes are those the server's summary names; without a
// summary, the first five other members by user id that are joined or
// invited (or, in an empty room, the ones that left). Counts come from the
// summary when it has them, since a lazily loaded member list is incomplete.
#include "chat/matrix/room_name.hpp"

#include <algorithm>
#include <vector>

namespace vrk::chat::matrix {
namespace {

// As many names as a room title shows before it says "and N others".
constexpr std::size_t kMaxHeroes = 5;

std::string joined_names(const std::vector<std::string>& names, std::int64_t others) {
    std::string text;
    if (others > 0) {
        for (const auto& name : names) text += name + ", ";
        return text + "and " + std::to_string(others) + " others";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

RoomDisplayName room_display_name(const KnownRoom& room, std::string_view own_user_id) {
    if (auto name = room.name()) return {RoomNameKind::Named, *name};
    if (auto alias = room.canonical_alias()) return {RoomNameKind::Aliased, *alias};

    const auto present = room.members_with({Membership::Joined, Membership::Invited});
    std::int64_t joined = 0, invited = 0;
    for (const auto& member : present) (member.membership == Membership::Joined ? joined : invited) += 1;
    if (room.summary.joined_members) joined = *room.summary.joined_members;
    if (room.summary.invited_members) invited = *room.summary.invited_members;
    const std::int64_t everyone = joined + invited;

    std::vector<std::string> heroes;
    if (room.summary.heroes) {
        heroes = *room.summary.heroes;
    } else {
        const auto candidates =
            everyone > 1 ? present : room.members_with({Membership::Left, Membership::Banned});
        for (const auto& member : candidates)
            if (member.user_id != own_user_id && heroes.size() < kMaxHeroes) heroes.push_back(member.user_id);
    }
    std::erase(heroes, std::string(own_user_id));
    std::vector<std::string> names;
    for (const auto& hero : heroes) names.push_back(room.member_name(hero));

    if (everyone > 1 && !names.empty()) {
        const std::int64_t others = std::max<std::int64_t>(0, everyone - 1 - static_cast<std::int64_t>(names.size()));
        return {RoomNameKind::Calculated, joined_names(names, others)};
    }
    if (names.empty()) return {RoomNameKind::Empty, "Empty Room"};
    return {RoomNameKind::EmptyWas, "Empty Room (was " + joined_names(names, 0) + ")"};
}

}  // namespace vrk::chat::matrix
