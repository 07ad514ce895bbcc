// Finding or creating the direct chat with a person named by mail address, and
// inviting a direct chat's partner back. The lookups run in a fixed order and
// under dm_lock, so concurrent requests for one person agree on one room.
#include "chat/client/direct_chats.hpp"

#include <algorithm>

#include "chat/auth/refusal_texts.hpp"
#include "chat/auth/room_names.hpp"
#include "chat/auth/service_calls.hpp"
#include "chat/matrix/identifiers.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {

namespace {

using matrix::Membership;

bool joined(const ChatClient& client, const std::string& room_id) {
    auto room = client.matrix().rooms().room(room_id);
    return room && room->membership == Membership::Joined;
}

// The chat this client made for the person, while the user is still in it; a
// stale entry is dropped with every other naming the same room.
std::optional<std::string> made_here(const ChatClient& client, const std::string& user_id) {
    auto room_id = client.dm_rooms().find(user_id);
    if (!room_id) return std::nullopt;
    if (matrix::is_room_id(*room_id) && joined(client, *room_id)) return room_id;
    client.dm_rooms().erase_room(*room_id);
    return std::nullopt;
}

std::optional<std::string> joined_direct_chat(const ChatClient& client, const std::string& user_id) {
    const auto& rooms = client.matrix().rooms();
    for (const auto& room_id : rooms.direct_rooms_with(user_id))
        if (joined(client, room_id)) return room_id;
    for (const auto& room : rooms.rooms_with(Membership::Joined)) {
        const auto targets = rooms.direct_targets(room->room_id);
        if (std::ranges::find(targets, user_id) != targets.end()) return room->room_id;
    }
    return std::nullopt;
}

// The cache knows direct chats the library has not synced yet; an unreadable
// cache just finds nothing.
std::optional<std::string> cached_direct_chat(const ChatClient& client, const std::string& user_id) {
    auto rooms = client.cache().rooms_where("1 = 1", {});
    if (!rooms) return std::nullopt;
    for (const auto& room : *rooms)
        if (room.is_dm && !room.invite && room.peer == user_id) return room.room_id;
    return std::nullopt;
}

std::optional<std::string> invitation_from(const ChatClient& client, const std::string& user_id) {
    const auto& rooms = client.matrix().rooms();
    const std::string own = client.own_user_id();
    for (const auto& room : rooms.rooms_with(Membership::Invited)) {
        if (!rooms.is_direct(room->room_id, own)) continue;
        auto invitation = room->invitation(own);
        if (invitation && invitation->inviter == user_id) return room->room_id;
    }
    return std::nullopt;
}

Result<matrix::CreateRoomRequest> direct_chat_request(const ChatClient& client, const std::string& user_id,
                                                      const std::string& email) {
    matrix::CreateRoomRequest request;
    request.is_direct = true;
    request.preset = "private_chat";
    request.invite = {user_id};
    if (!client.is_internal_address(email)) {
        auto marker = external_room_state_event();
        if (!marker) return marker.error();
        auto event = json::parse_strict(*marker);
        if (!event) return event.error();
        request.initial_state.push_back(std::move(*event));
    }
    return request;
}

std::optional<std::string_view> errcode_of(const matrix::MatrixError& error) {
    if (error.errcode.empty()) return std::nullopt;
    return error.errcode;
}

}  // namespace

boost::asio::awaitable<Result<std::string>> open_dm_by_email(ChatClient client, std::string email) {
    email = text::to_lower(text::trim(email));
    auto ensured = co_await service_ensure_user(client.service(), client.access_token(), email);
    if (!ensured) co_return ensured.error();
    const std::string user_id = std::move(*ensured);
    if (user_id == client.own_user_id()) co_return CoreError::chat("это ваш адрес");

    auto turn = co_await client.dm_lock().acquire();
    std::optional<std::string> found = made_here(client, user_id);
    if (!found) found = joined_direct_chat(client, user_id);
    if (!found) found = cached_direct_chat(client, user_id);
    if (found) {
        // The partner may have left since; a chat of one is no direct chat.
        if (auto invited = co_await client.invite_user(*found, user_id); !invited) co_return invited.error();
        co_return *found;
    }

    if (auto invitation = invitation_from(client, user_id)) {
        auto accepted = co_await client.matrix().join(*invitation);
        if (!accepted) co_return CoreError::chat(accepted.error().text());
        co_await client.refresh_room(*invitation);
        client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
        co_return *invitation;
    }

    auto request = direct_chat_request(client, user_id, email);
    if (!request) co_return request.error();
    auto created = co_await client.matrix().create_room(std::move(*request));
    if (!created) co_return guest_refusal_text(errcode_of(created.error()), created.error().text());
    const std::string room_id = std::move(*created);
    std::vector<std::string> partner{user_id};
    if (auto marked = co_await client.matrix().mark_direct(room_id, std::move(partner)); !marked)
        co_return CoreError::chat(marked.error().text());
    client.dm_rooms().put(user_id, room_id);
    // Until the next sync the client knows the new room without its members;
    // the row, and the next request for this person, must see the invitation.
    (void)co_await client.matrix().members(room_id);
    co_await client.refresh_room(room_id);
    client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
    co_return room_id;
}

boost::asio::awaitable<void> reinvite_dm_peer(ChatClient client, std::string room_id) {
    if (!client.matrix().rooms().is_direct(room_id, client.own_user_id())) co_return;
    auto row = client.cache().room(room_id);
    if (!row || !*row) co_return;
    const std::string peer = (*row)->peer;
    if (!matrix::is_user_id(peer)) co_return;
    if (auto invited = co_await client.invite_user(room_id, peer); !invited)
        log::module_logger("chat")->warn("чаты: не удалось позвать собеседника обратно: {}", invited.error().text());
}

}  // namespace vrk::chat
