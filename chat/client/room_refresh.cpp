// A room's row in the chat cache recomputed from what the Matrix client knows
// of the room (name, direct flag, partner, members, invitation, encryption),
// the m.direct marking of an unnamed two-person room, and inviting a user.
// The chat list reads the rows; writing them is the cache's.
#include <algorithm>

#include "chat/auth/identities.hpp"
#include "chat/auth/refusal_texts.hpp"
#include "chat/auth/room_names.hpp"
#include "chat/client/chat_client.hpp"
#include "chat/matrix/identifiers.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {
namespace {

std::string member_name(const matrix::RoomMember& member) {
    return member.display_name.empty() ? user_id_local_part(member.user_id) : member.display_name;
}

// The inviter as the user should read it: a name that is really an encoded
// address ("anna=example.org") reads better as the address itself.
std::string inviter_text(const matrix::KnownRoom& room, const std::string& own_id) {
    auto invitation = room.invitation(own_id);
    if (!invitation) return {};
    if (!invitation->inviter_member) return user_id_short_name(invitation->inviter);
    std::string name = member_name(*invitation->inviter_member);
    if (name.empty() || name.find('=') != std::string::npos) return user_id_short_name(invitation->inviter);
    return name;
}

void warn_marking_failed(const std::string& room_id, const matrix::MatrixError& error) {
    log::module_logger("chat")->warn("пометка личного чата {}: {}", room_id, error.text());
}

// Marks an unnamed two-person room as a direct chat on the server, once per
// room in the life of the handle whatever the outcome, so a failing server
// is not asked on every sync.
boost::asio::awaitable<void> mark_two_person_room(const ChatClient& client, const matrix::KnownRoom& room,
                                                  const std::string& partner) {
    if (!client.dm_marked().first_meeting(room.room_id)) co_return;
    if (room.membership != matrix::Membership::Joined || !matrix::is_user_id(partner)) co_return;
    std::vector<std::string> targets{partner};
    auto marked = co_await client.matrix().mark_direct(room.room_id, std::move(targets));
    if (!marked) warn_marking_failed(room.room_id, marked.error());
}

boost::asio::awaitable<bool> refresh(ChatClient client, std::string room_id) {
    auto& matrix = client.matrix();
    auto room = matrix.rooms().room(room_id);
    if (!room) co_return false;
    const std::string own_id = client.own_user_id();
    const bool invited = room->membership == matrix::Membership::Invited;
    const auto map_partner = client.dm_rooms().person_of(room_id);
    bool direct = matrix.rooms().is_direct(room_id, own_id) || map_partner.has_value();
    const auto domains = client.internal_domains();

    std::vector<Member> members;
    for (const auto& member : room->members_with({matrix::Membership::Joined, matrix::Membership::Invited}))
        members.push_back(Member{member.user_id, member_name(member), user_id_to_email(member.user_id),
                                 member.membership == matrix::Membership::Joined,
                                 !user_id_is_internal(member.user_id, domains)});

    std::optional<std::string> rule_partner;
    const auto own_name = room->name();
    if (!direct && !invited && (!own_name || text::trim(*own_name).empty())) {
        std::vector<const Member*> others;
        for (const auto& member : members)
            if (member.id != own_id) others.push_back(&member);
        if (others.size() == 1) {
            direct = true;
            rule_partner = others.front()->id;
            co_await mark_two_person_room(client, *room, *rule_partner);
        }
    }

    std::string peer;
    if (direct) {
        for (const auto& target : matrix.rooms().direct_targets(room_id))
            if (target != own_id) {
                peer = target;
                break;
            }
        if (peer.empty() && map_partner) peer = *map_partner;
        if (peer.empty() && rule_partner) peer = *rule_partner;
        if (peer.empty()) {
            auto other = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id != own_id; });
            if (other != members.end()) peer = other->id;
        }
    }

    ChatRoomInfo info;
    info.room_id = room_id;
    info.name = cache_room_name(matrix.room_name(room_id));
    info.is_dm = direct;
    info.peer = std::move(peer);
    info.members = std::move(members);
    info.invite = invited;
    info.inviter = invited ? inviter_text(*room, own_id) : std::string();
    info.encrypted = room->encrypted();
    auto written = client.cache().save_room(info);
    co_return written.ok() && written.value();
}

boost::asio::awaitable<Status> invite(ChatClient client, std::string room_id, std::string user_id) {
    // Nothing to do is no failure: the callers invite to make sure someone is there.
    auto room = client.room_by_id(room_id);
    if (!room.ok() || room.value()->membership != matrix::Membership::Joined) co_return Status{};
    for (const auto& member : room.value()->members_with({matrix::Membership::Joined, matrix::Membership::Invited}))
        if (member.user_id == user_id) co_return Status{};
    auto invited = co_await client.matrix().invite(room_id, user_id);
    if (!invited) {
        const auto& error = invited.error();
        co_return invite_error_text(error.errcode.empty() ? std::nullopt : std::optional<std::string_view>(error.errcode),
                                    error.text());
    }
    (void)co_await client.refresh_room(room_id);
    client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
    co_return Status{};
}

}  // namespace

boost::asio::awaitable<bool> ChatClient::refresh_room(std::string room_id) const {
    return refresh(*this, std::move(room_id));
}

boost::asio::awaitable<Status> ChatClient::invite_user(std::string room_id, std::string user_id) const {
    return invite(*this, std::move(room_id), std::move(user_id));
}

}  // namespace vrk::chat
