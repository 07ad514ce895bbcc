// One page of older room history into the chat cache; see history_backfill.hpp.
#include "app/chats/history_backfill.hpp"

#include "chat/client/event_conversion.hpp"

namespace vrk::chats {

// Fetches from the kept token, applies each converted event to the cache and moves the token on
// last. If the work stops before that, the same page is fetched and applied again.
boost::asio::awaitable<Result<std::int64_t>> backfill_room(chat::ChatClient client, std::string room_id) {
    auto paging = client.cache().back_pagination(room_id);
    if (!paging) co_return paging.error();
    if (paging->done) co_return std::int64_t{0};
    // A room the client cannot find ends the call before any request is made.
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();

    auto page = co_await client.matrix().messages(room_id, paging->token.value_or(""), kHistoryPageSize);
    if (!page) co_return CoreError::chat(page.error().text());

    const chat::TimelineRoom room{room_id, client.own_user_id(), [&](std::string_view user_id) {
                                      return client.member_display_name(room_id, user_id);
                                  }};
    std::int64_t added = 0;
    for (const auto& event : page->chunk) {
        auto change = chat::convert_event(event.raw, room);
        // An event that does not convert is passed over, so a page may add 0 messages while older
        // ones remain; only the done mark tells that history has ended.
        if (!change) continue;
        const auto outcome = client.cache().apply_event(*change);
        if (std::holds_alternative<chat::ApplyOutcome::NewMessage>(outcome.outcome)) ++added;
    }
    // A page without an end token, or an empty one, is where history begins.
    const bool done = !page->end || page->chunk.empty();
    if (auto kept = client.cache().set_back_pagination(room_id, page->end, done); !kept) co_return kept.error();
    if (added > 0) client.notify(chat::ChatNotice{chat::ChatNotice::MessagesChanged{room_id}});
    co_return added;
}

}  // namespace vrk::chats
