// Room membership and naming requests; see room_membership.hpp.
#include "app/chats/room_membership.hpp"

#include "chat/auth/service_calls.hpp"
#include "chat/matrix/identifiers.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {

namespace {

using chat::ChatClient;
using chat::ChatNotice;

// The Matrix error code for a request the user has no right to make; refusal() swaps the server's
// text for the caller's when it meets it.
constexpr std::string_view kForbidden = "M_FORBIDDEN";

// The row follows the server's answer at once, and the chat list is read
// again; the sync brings the same change a moment later.
boost::asio::awaitable<void> refresh_and_notify(const ChatClient& client, std::string room_id) {
    (void)co_await client.refresh_room(std::move(room_id));
    // The server has already made the change when this runs, so a failed refresh above is dropped
    // and the notice goes out all the same.
    client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
}

// A refusal for lack of rights in the user's words; anything else as the
// homeserver's client tells it.
CoreError refusal(const chat::matrix::MatrixError& error, std::string_view forbidden_text) {
    if (error.is(kForbidden)) return CoreError::chat(std::string(forbidden_text));
    return CoreError::chat(error.text());
}

}  // namespace

// The client is taken by value, as in the other requests here, so the coroutine keeps its own copy
// while it is suspended. The room lookup comes first: an error there ends the call before the
// homeserver is asked.
boost::asio::awaitable<Status> accept_invite(ChatClient client, std::string room_id) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    if (auto joined = co_await client.matrix().join(room_id); !joined) co_return CoreError::chat(joined.error().text());
    co_await refresh_and_notify(client, room_id);
    co_return Status{};
}

boost::asio::awaitable<Result<std::vector<std::string>>> invite_emails(ChatClient client, std::string room_id,
                                                                       std::vector<std::string> emails) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    auto row = client.cache().room(room_id);
    if (!row) co_return row.error();
    // A room without a cached row counts as internal. The addresses are checked in a loop of their
    // own, before the first invitation: with two colleagues and then an outsider, a check inside
    // the inviting loop would leave the colleagues invited and the call failed.
    if (!*row || !(*row)->external) {
        for (const auto& email : emails)
            if (!client.is_internal_address(email))
                co_return CoreError::chat(
                    email + " — не из вашей организации: во внутренний чат его не добавить, начните с ним отдельный чат");
    }
    std::vector<std::string> missing;
    for (const auto& email : emails) {
        // Any failure to get a chat user puts the address in the answer and drops the error
        // itself. For a, b, c where b gives no user, a and c are invited and the answer is {b}.
        auto user = co_await chat::service_ensure_user(client.service(), client.access_token(), email);
        if (!user) {
            missing.push_back(email);
            continue;
        }
        // A refusal ends the call: the people after it would meet the same rule.
        if (auto invited = co_await client.invite_user(room_id, *user); !invited) co_return invited.error();
    }
    // Also reached when no address gave a user, since that is an answer and not a failure.
    co_await refresh_and_notify(client, room_id);
    co_return missing;
}

boost::asio::awaitable<Status> kick_member(ChatClient client, std::string room_id, std::string user_id) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    // A malformed id is refused here with its own text and does not reach the homeserver.
    if (auto fault = chat::matrix::user_id_fault(user_id)) co_return CoreError::chat(std::move(*fault));
    auto kicked = co_await client.matrix().kick(room_id, user_id, "");
    if (!kicked) co_return refusal(kicked.error(), "убирать участников может только создатель чата");
    co_await refresh_and_notify(client, room_id);
    co_return Status{};
}

// The trimmed view points into the caller's text, so the answer is a copy. "  Team " gives "Team",
// and a name of blanks alone is an error.
Result<std::string> room_name_given(std::string_view name) {
    const std::string_view trimmed = text::trim(name);
    if (trimmed.empty()) return CoreError::chat("пустое название");
    return std::string(trimmed);
}

// The name is sent as it came, without trimming or an emptiness check, so callers must pass it
// through room_name_given first. A name is room state in Matrix: the new event takes the place of
// the former one.
boost::asio::awaitable<Status> rename_room(ChatClient client, std::string room_id, std::string name) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    json::Value content = json::Value::object();
    content["name"] = name;
    auto set = co_await client.matrix().send_state(room_id, "m.room.name", "", std::move(content));
    if (!set) co_return refusal(set.error(), "переименовать может только создатель чата");
    co_await refresh_and_notify(client, room_id);
    co_return Status{};
}

}  // namespace vrk::chats
