// The room requests of the homeserver client: membership changes, the member
// list, history and single events. Ids are checked before they go into a path.
#include "chat/matrix/client.hpp"

#include "chat/matrix/identifiers.hpp"
#include "core/text/percent_encoding.hpp"

namespace vrk::chat::matrix {
namespace {

namespace asio = boost::asio;

// Sends the room requests through connection_ and carries what successful answers tell about
// membership and members into rooms_, the registry that answers local lookups. Ids are checked
// first, and a bad one ends the call as an Invalid error before anything is sent. The registry is
// touched only after a good answer, so a failed request leaves it as it was. The coroutines take
// their strings by value because they go on using them after a suspension, when a caller's
// temporary could be gone.
std::optional<MatrixError> id_fault(std::optional<std::string> fault) {
    if (!fault) return std::nullopt;
    return MatrixError::invalid(*fault);
}

}  // namespace

// The room id is read from the answer, not from the request, because the join may have been made
// by alias. It is checked before it becomes a key in the registry, and an answer without a valid
// id counts as a failure even though the server accepted the request.
MxResult<std::string> MatrixClient::take_joined_room(MxResult<json::Value> answer) {
    if (!answer) return std::move(answer).error();
    auto id = answer->find("room_id");
    if (id == answer->end() || !id->is_string() || !is_room_id(id->get<std::string>()))
        return MatrixError::bad_answer("сервер чатов не назвал комнату");
    rooms_.set_membership(id->get<std::string>(), Membership::Joined);
    return id->get<std::string>();
}

asio::awaitable<MxResult<std::string>> MatrixClient::join(std::string room_id_or_alias) {
    // Both room ids and aliases are allowed here, so only the first character is checked and
    // room_id_fault is not used.
    if (room_id_or_alias.empty() || (room_id_or_alias[0] != '!' && room_id_or_alias[0] != '#'))
        co_return MatrixError::invalid(std::string(kBadSigil));
    auto answer = co_await connection_.call("POST", client_path("join", room_id_or_alias), json::Value::object());
    co_return take_joined_room(std::move(answer));
}

asio::awaitable<MxStatus> MatrixClient::leave(std::string room_id) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    auto answer = co_await connection_.call("POST", client_path("rooms", room_id, "leave"), json::Value::object());
    // set_membership creates rooms it does not know, so without the lookup, leaving an unknown
    // room would add an empty one marked as left.
    if (answer && rooms_.room(room_id)) rooms_.set_membership(room_id, Membership::Left);
    co_return status_of(std::move(answer));
}

asio::awaitable<MxStatus> MatrixClient::forget(std::string room_id) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    auto answer = co_await connection_.call("POST", client_path("rooms", room_id, "forget"), json::Value::object());
    if (answer) rooms_.forget(room_id);
    co_return status_of(std::move(answer));
}

asio::awaitable<MxStatus> MatrixClient::invite(std::string room_id, std::string user_id) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    if (auto fault = id_fault(user_id_fault(user_id))) co_return *fault;
    json::Value body{{"user_id", user_id}};
    co_return status_of(co_await connection_.call("POST", client_path("rooms", room_id, "invite"), std::move(body)));
}

asio::awaitable<MxStatus> MatrixClient::kick(std::string room_id, std::string user_id, std::string reason) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    if (auto fault = id_fault(user_id_fault(user_id))) co_return *fault;
    json::Value body{{"user_id", user_id}};
    // An empty reason is left out of the body instead of being sent as an empty text.
    if (!reason.empty()) body["reason"] = reason;
    co_return status_of(co_await connection_.call("POST", client_path("rooms", room_id, "kick"), std::move(body)));
}

asio::awaitable<MxResult<std::vector<RoomMember>>> MatrixClient::members(std::string room_id) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    auto answer = co_await connection_.call("GET", client_path("rooms", room_id, "members"), std::nullopt);
    if (!answer) co_return std::move(answer).error();
    auto chunk = answer->find("chunk");
    const auto events = events_of(chunk == answer->end() ? nullptr : &*chunk);
    rooms_.apply_state(room_id, events);
    // The result is built in a fresh KnownRoom, so it holds just the members of this answer and
    // nothing the registry had from before. It also works for a room the registry does not know,
    // where the apply_state above does nothing.
    KnownRoom fetched;
    fetched.apply_state(events);
    co_return fetched.members();
}

asio::awaitable<MxResult<MessagesPage>> MatrixClient::messages(std::string room_id, std::string from, int limit) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    // Direction b pages backwards in time: passing one page's end as the next call's from
    // continues towards older events. The token is the server's own text, so it is percent-encoded
    // before it joins the query.
    std::string path = client_path("rooms", room_id, "messages") + "?dir=b&limit=" + std::to_string(limit);
    if (!from.empty()) path += "&from=" + text::percent_encode(from);
    auto answer = co_await connection_.call("GET", std::move(path), std::nullopt);
    if (!answer) co_return std::move(answer).error();
    MessagesPage page;
    // The pointers lead into answer, which outlives their use in this coroutine.
    auto member = [&](const char* key) -> const json::Value* {
        auto it = answer->find(key);
        return it == answer->end() ? nullptr : &*it;
    };
    // The page goes to the caller only. Putting its state into rooms_ could replace current state
    // with older state from the history.
    page.chunk = events_of(member("chunk"));
    page.state = events_of(member("state"));
    if (const auto* start = member("start"); start && start->is_string()) page.start = *start;
    // The server leaves end out when there is nothing further to fetch, so its absence is no error
    // and page.end keeps its initial value.
    if (const auto* end = member("end"); end && end->is_string()) page.end = *end;
    co_return page;
}

asio::awaitable<MxResult<RoomEvent>> MatrixClient::event(std::string room_id, std::string event_id) {
    if (auto fault = id_fault(room_id_fault(room_id))) co_return *fault;
    if (auto fault = id_fault(event_id_fault(event_id))) co_return *fault;
    auto answer = co_await connection_.call("GET", client_path("rooms", room_id, "event", event_id), std::nullopt);
    if (!answer) co_return std::move(answer).error();
    auto event = RoomEvent::from_json(*answer);
    if (!event) co_return MatrixError::bad_answer("сервер чатов прислал не событие");
    co_return std::move(*event);
}

}  // namespace vrk::chat::matrix
