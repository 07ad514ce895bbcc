// What the homeserver client sends: events with their transaction ids,
// redactions, receipts, read markers, typing, new rooms, account data and the
// own display name.
#include "chat/matrix/client.hpp"

#include "chat/matrix/identifiers.hpp"

namespace vrk::chat::matrix {
namespace {

namespace asio = boost::asio;

// Sends changes to the homeserver and reads back account data and display names. A typical method
// checks its ids, returning an invalid error before any request goes out, then awaits
// connection_.call and reduces the answer. event_id_of passes a failed call's error on and turns
// an answer without a text "event_id" into a bad-answer error, while status_of serves the calls
// with no value to return. send is send_with_txn with a fresh transaction id, and mark_direct is
// account_data followed by set_account_data, which also updates rooms_.
MxResult<std::string> event_id_of(MxResult<json::Value> answer) {
    if (!answer) return std::move(answer).error();
    auto id = answer->find("event_id");
    if (id == answer->end() || !id->is_string()) return MatrixError::bad_answer("сервер чатов не назвал событие");
    return id->get<std::string>();
}

}  // namespace

asio::awaitable<MxResult<std::string>> MatrixClient::send(std::string room_id, std::string type,
                                                          json::Value content) {
    // Each call takes a new transaction id, so sending the same content twice makes two events. To
    // repeat a send whose answer was lost, use send_with_txn with the id of the first try: the
    // homeserver then recognises the repeat.
    co_return co_await send_with_txn(std::move(room_id), std::move(type), std::move(content), new_txn_id());
}

asio::awaitable<MxResult<std::string>> MatrixClient::send_with_txn(std::string room_id, std::string type,
                                                                   json::Value content, std::string txn_id) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    // Both values become parts of the request path, where an empty one would leave a gap.
    if (type.empty() || txn_id.empty()) co_return MatrixError::invalid("пустой тип события или номер отправки");
    co_return event_id_of(
        co_await connection_.call("PUT", client_path("rooms", room_id, "send", type, txn_id), std::move(content)));
}

// There is no transaction id because state is addressed by type and state key: repeating the
// request sets the same entry again. An empty state_key is accepted, being the usual key of
// room-wide state such as the name.
asio::awaitable<MxResult<std::string>> MatrixClient::send_state(std::string room_id, std::string type,
                                                                std::string state_key, json::Value content) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    co_return event_id_of(co_await connection_.call("PUT", client_path("rooms", room_id, "state", type, state_key),
                                                    std::move(content)));
}

// The id returned is that of the redaction event itself, not of the event it removes.
asio::awaitable<MxResult<std::string>> MatrixClient::redact(std::string room_id, std::string event_id,
                                                            std::string reason) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    if (auto fault = event_id_fault(event_id)) co_return MatrixError::invalid(*fault);
    json::Value body = json::Value::object();
    if (!reason.empty()) body["reason"] = reason;
    co_return event_id_of(co_await connection_.call(
        "PUT", client_path("rooms", room_id, "redact", event_id, new_txn_id()), std::move(body)));
}

asio::awaitable<MxStatus> MatrixClient::send_receipt(std::string room_id, std::string receipt_type,
                                                     std::string event_id) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    if (auto fault = event_id_fault(event_id)) co_return MatrixError::invalid(*fault);
    co_return status_of(co_await connection_.call(
        "POST", client_path("rooms", room_id, "receipt", receipt_type, event_id), json::Value::object()));
}

// Both markers travel in one request. Without `read` only the fully-read marker is sent and
// "m.read" is left out of the body.
asio::awaitable<MxStatus> MatrixClient::set_read_markers(std::string room_id, std::string fully_read,
                                                         std::optional<std::string> read) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    json::Value body{{"m.fully_read", fully_read}};
    if (read) body["m.read"] = *read;
    co_return status_of(
        co_await connection_.call("POST", client_path("rooms", room_id, "read_markers"), std::move(body)));
}

asio::awaitable<MxStatus> MatrixClient::typing(std::string room_id, bool typing, std::chrono::milliseconds timeout) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    json::Value body{{"typing", typing}};
    // The timeout matters only while typing: 30 seconds goes out as {"typing": true, "timeout":
    // 30000}, a stop as just {"typing": false}.
    if (typing) body["timeout"] = timeout.count();
    co_return status_of(
        co_await connection_.call("PUT", client_path("rooms", room_id, "typing", user_id()), std::move(body)));
}

asio::awaitable<MxResult<std::string>> MatrixClient::create_room(CreateRoomRequest request) {
    // Every invited user is checked before the request, so one malformed id means that no room is
    // created.
    for (const auto& user : request.invite)
        if (auto fault = user_id_fault(user)) co_return MatrixError::invalid(*fault);
    auto answer = co_await connection_.call("POST", client_path("createRoom"), request.to_json());
    co_return take_joined_room(std::move(answer));
}

asio::awaitable<MxResult<std::optional<json::Value>>> MatrixClient::account_data(std::string type) {
    auto answer =
        co_await connection_.call("GET", client_path("user", user_id(), "account_data", type), std::nullopt);
    if (!answer) {
        // Data that was never set is an ordinary case and comes back as success with an empty
        // optional, apart from real failures. mark_direct relies on this to start from an empty
        // map.
        if (answer.error().is("M_NOT_FOUND")) co_return std::optional<json::Value>();
        co_return std::move(answer).error();
    }
    co_return std::optional<json::Value>(std::move(*answer));
}

asio::awaitable<MxStatus> MatrixClient::set_account_data(std::string type, json::Value content) {
    // The content is not moved into the call, unlike other bodies here, because the "m.direct"
    // branch below still reads it.
    auto answer = co_await connection_.call("PUT", client_path("user", user_id(), "account_data", type), content);
    if (!answer) co_return std::move(answer).error();
    // The local map changes only after the server has accepted the new one; a failed call has
    // already returned above and leaves rooms_ as it was.
    if (type == "m.direct") rooms_.set_direct_chats(direct_chats_from_json(content));
    co_return MxStatus{};
}

// "m.direct" is one value that is replaced whole, so the current map is fetched and extended
// first. If that read fails nothing is written, since writing a map built from nothing would drop
// the direct chats already listed.
asio::awaitable<MxStatus> MatrixClient::mark_direct(std::string room_id, std::vector<std::string> user_ids) {
    if (auto fault = room_id_fault(room_id)) co_return MatrixError::invalid(*fault);
    auto current = co_await account_data("m.direct");
    if (!current) co_return std::move(current).error();
    DirectChats chats = *current ? direct_chats_from_json(**current) : DirectChats{};
    for (const auto& user : user_ids) {
        auto& rooms = chats[user];
        // Indexing creates an empty list for a new user, and the search keeps a room from being
        // listed twice. With {"@a": ["!1"]}, marking "!2" for "@a" and "@b" gives {"@a": ["!1",
        // "!2"], "@b": ["!2"]}.
        if (std::find(rooms.begin(), rooms.end(), room_id) == rooms.end()) rooms.push_back(room_id);
    }
    co_return co_await set_account_data("m.direct", direct_chats_to_json(chats));
}

// The parameter hides the member function user_id() used elsewhere in the class, so this asks
// about the given user, not the session's own.
asio::awaitable<MxResult<std::optional<std::string>>> MatrixClient::display_name(std::string user_id) {
    if (auto fault = user_id_fault(user_id)) co_return MatrixError::invalid(*fault);
    auto answer = co_await connection_.call("GET", client_path("profile", user_id, "displayname"), std::nullopt);
    if (!answer) {
        if (answer.error().is("M_NOT_FOUND")) co_return std::optional<std::string>();
        co_return std::move(answer).error();
    }
    auto name = answer->find("displayname");
    // A profile without a usable name reads the same as one that was not found: success with no
    // name.
    if (name == answer->end() || !name->is_string()) co_return std::optional<std::string>();
    co_return std::optional<std::string>(name->get<std::string>());
}

asio::awaitable<MxStatus> MatrixClient::set_display_name(std::string name) {
    json::Value body{{"displayname", name}};
    co_return status_of(
        co_await connection_.call("PUT", client_path("profile", user_id(), "displayname"), std::move(body)));
}

}  // namespace vrk::chat::matrix
