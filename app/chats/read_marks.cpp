/*
 * Both calls look up the mailbox's client in ChatState and answer its error before anything is
 * sent. Marking read raises the mark in the local cache first and tells the server second. Typing
 * keeps a start time per room in the client's typing_times(), and the age of that time decides
 * whether a notice goes out.
 */
#include "app/chats/read_marks.hpp"

#include "chat/client/chat_client.hpp"
#include "chat/matrix/identifiers.hpp"

namespace vrk::chats {
namespace {

// The steps after the client is found; their first failure is the answer.
boost::asio::awaitable<Status> mark_read(const chat::ChatClient& client, const std::string& room_id) {
    auto last = client.cache().last_message(room_id);
    if (!last) co_return last.error();
    if (!*last) co_return Status{};
    if (auto marked = client.cache().mark_read_until(room_id, (*last)->ts); !marked) co_return marked;
    // The mark is already raised here, so a message with a malformed id still counts as read
    // locally, while no receipt is sent for it.
    if (auto fault = chat::matrix::event_id_fault((*last)->event_id)) co_return CoreError::chat(*fault);
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    auto sent = co_await client.matrix().send_receipt(room_id, "m.read", (*last)->event_id);
    if (!sent) co_return CoreError::chat(sent.error().text());
    co_return Status{};
}

}  // namespace

boost::asio::awaitable<Status> mark_chat_room_read(ChatState& cs, std::string account_id, std::string room_id) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    Status done = co_await mark_read(*client, room_id);
    // The result is kept in `done` until the notice is out, because the cached mark may have moved
    // even when a later step failed.
    client->notify(chat::ChatNotice{chat::ChatNotice::MessagesChanged{room_id}});
    co_return done;
}

boost::asio::awaitable<Status> send_chat_typing(ChatState& cs, std::string account_id, std::string room_id,
                                                bool typing) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    auto room = client->room_by_id(room_id);
    if (!room) co_return room.error();
    if ((*room)->membership != chat::matrix::Membership::Joined)
        co_return CoreError::chat("чат не в том состоянии: ожидалось Joined, сейчас " +
                                  std::string(chat::matrix::membership_text((*room)->membership)));

    chat::TypingTimes& times = client->typing_times();
    const auto now = times.now();
    const auto started = times.started(room_id);
    if (typing) {
        // With a start at 0 s, a key press at 3 s is still silent and one at 3.5 s sends again.
        // The limit has to stay below kTypingShown, or steady typing would lapse for the others
        // between notices.
        if (started && now - *started <= kTypingResend) co_return Status{};
        // Stored before the request suspends, so a key press handled meanwhile finds the new time
        // and sends nothing.
        times.set_started(room_id, now);
    } else {
        // A stop exactly 4 s after the start is still sent; at 4.5 s it returns and leaves the old
        // time, which is past the resend limit and so does not hold back the next start.
        if (!started || now - *started > kTypingShown) co_return Status{};
        times.clear(room_id);
    }
    auto sent = co_await client->matrix().typing(room_id, typing, kTypingShown);
    if (!sent) co_return CoreError::chat(sent.error().text());
    co_return Status{};
}

}  // namespace vrk::chats
