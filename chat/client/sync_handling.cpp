// What one sync answer brings, applied to the mailbox's chat cache and told to
// the application: left rooms forgotten, invitations accepted or listed, room
// rows refreshed, timeline events stored, typing and read receipts passed on.
// The loop that fetches the answers is sync_loop.cpp.
#include <chrono>

#include "chat/auth/room_names.hpp"
#include "chat/client/chat_client.hpp"
#include "chat/client/event_conversion.hpp"
#include "chat/client/message_notices.hpp"
#include "chat/store/preview_text.hpp"

namespace vrk::chat {
namespace {
namespace asio = boost::asio;

std::int64_t unix_ms_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Stores the room's new timeline events; true when a cached message changed.
bool store_timeline(const ChatClient& client, const std::string& room_id, const matrix::Timeline& timeline,
                    const NoticeRoom& notice_room, const std::string& own_id, bool& changed) {
    const TimelineRoom room{room_id, own_id,
                            [&](std::string_view user_id) { return client.member_display_name(room_id, user_id); }};
    bool updated = false;
    for (const auto& event : timeline.events) {
        auto change = convert_event(event.raw, room);
        if (!change) continue;
        auto outcome = client.cache().apply_event(*change);
        if (auto* stored = std::get_if<ApplyOutcome::NewMessage>(&outcome.outcome)) {
            changed = true;
            const auto& row = stored->row;
            for (auto& notice : new_message_notices(row, notice_room, own_id,
                                                    message_preview(row.kind, row.body, row.file_name)))
                client.notify(std::move(notice));
        } else if (std::holds_alternative<ApplyOutcome::Changed>(outcome.outcome)) {
            updated = true;
        }
    }
    return updated;
}

void pass_on_typing(const ChatClient& client, const std::string& room_id, const json::Value& ephemeral,
                    const std::string& own_id) {
    ChatNotice::Typing typing{room_id, {}};
    for (const auto& user_id : matrix::typing_user_ids(ephemeral))
        if (user_id != own_id) typing.members.push_back({user_id, client.member_display_name(room_id, user_id)});
    // Sent also when nobody types any more, so the indicator goes away.
    client.notify(ChatNotice{std::move(typing)});
}

void store_receipts(const ChatClient& client, const std::string& room_id, const json::Value& ephemeral,
                    const std::string& own_id, bool& changed) {
    bool others = false;
    for (const auto& receipt : matrix::receipts_of(ephemeral)) {
        if (receipt.type != "m.read" && receipt.type != "m.read.private") continue;
        const std::int64_t ts = receipt.ts.value_or(unix_ms_now());
        if (receipt.user_id == own_id) {
            // Read on another device: the room's unread count follows.
            (void)client.cache().mark_read_at_event(room_id, receipt.event_id, ts);
            changed = true;
        } else if (client.cache().set_receipt(room_id, receipt.user_id, receipt.event_id, ts).ok()) {
            others = true;
        }
    }
    if (others) client.notify(ChatNotice{ChatNotice::ReceiptsChanged{room_id}});
}

asio::awaitable<void> handle(ChatClient client, matrix::SyncResponse response) {
    const std::string own_id = client.own_user_id();
    auto& matrix = client.matrix();
    bool changed = false;
    // New global account data may be a new list of direct chats, which every
    // room row depends on.
    if (!response.account_data.empty()) co_await client.accept_and_refresh_all();

    for (const auto& [room_id, left] : response.left) {
        (void)client.cache().forget_room(room_id);
        changed = true;
    }
    for (const auto& [room_id, invited] : response.invited) {
        if (!matrix.rooms().room(room_id)) continue;
        if (co_await client.accept_invitation(room_id)) changed = true;
        // Not accepted: the row lists the invitation for the user to answer.
        else if (co_await client.refresh_room(room_id)) changed = true;
    }
    for (const auto& [room_id, joined] : response.joined) {
        if (!matrix.rooms().room(room_id)) continue;
        if (co_await client.refresh_room(room_id)) changed = true;
        (void)client.cache().seed_back_pagination(room_id, joined.timeline.prev_batch);
        const NoticeRoom notice_room{room_id, cache_room_name(matrix.room_name(room_id)),
                                     matrix.rooms().is_direct(room_id, own_id)};
        if (store_timeline(client, room_id, joined.timeline, notice_room, own_id, changed)) {
            changed = true;
            client.notify(ChatNotice{ChatNotice::MessagesChanged{room_id}});
        }
        for (const auto& ephemeral : joined.ephemeral) {
            const std::string type = matrix::text_member(ephemeral, "type");
            if (type == "m.typing") pass_on_typing(client, room_id, ephemeral, own_id);
            else if (type == "m.receipt") store_receipts(client, room_id, ephemeral, own_id, changed);
        }
    }
    if (changed) client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
}

}  // namespace

asio::awaitable<void> ChatClient::handle_sync_response(matrix::SyncResponse response) const {
    return handle(*this, std::move(response));
}

}  // namespace vrk::chat
