// One mailbox's session with the organisation's homeserver: sign-in with the
// organisation's JSON Web Token and sign-out, the long-poll sync that keeps
// the known rooms up to date, the room requests (join, leave, forget, invite,
// kick, members, history, single events), sending of any event with unique
// transaction ids, createRoom, account data with "m.direct", the own display
// name, and media upload and download. Each operation is one request (media
// download at most two); retrying, rate-limit waits and the texts the user
// reads are the callers'. End-to-end encryption is not done: encrypted events
// reach the caller as "m.room.encrypted".
#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/matrix/connection.hpp"
#include "chat/matrix/known_rooms.hpp"
#include "chat/matrix/matrix_error.hpp"
#include "chat/matrix/room_name.hpp"
#include "chat/matrix/wire/create_room.hpp"
#include "chat/matrix/wire/message_content.hpp"
#include "chat/matrix/wire/sync_response.hpp"
#include "core/text/percent_encoding.hpp"

namespace vrk::chat::matrix {

// What a sign-in gives; the access token is a secret and belongs to the vault.
struct Session {
    std::string user_id;
    std::string device_id;
    std::string access_token;
    std::optional<std::string> refresh_token;
};

struct SyncRequest {
    // None: an initial sync. The client's own next batch is not used by
    // itself; the caller passes it (next_batch()) to continue.
    std::optional<std::string> since;
    // How long the server may hold the request when nothing is new; none:
    // it answers at once. The request's own limit is this plus the margin.
    std::optional<std::chrono::milliseconds> timeout;
    std::string filter;  // a filter id or inline JSON; empty: none
    bool full_state = false;
};

struct MessagesPage {
    std::vector<RoomEvent> chunk;  // newest first when going backwards
    std::string start;
    std::optional<std::string> end;  // none: no more history in that direction
    std::vector<RoomEvent> state;
};

struct Download {
    std::string bytes;
    std::string content_type;
};

// Media larger than this are not fetched unless the caller allows more.
inline constexpr std::size_t kDefaultMediaCap = 100 * 1024 * 1024;

class MatrixClient {
public:
    explicit MatrixClient(ConnectionOptions options);
    MatrixClient(const MatrixClient&) = delete;
    MatrixClient& operator=(const MatrixClient&) = delete;

    const std::string& homeserver() const { return connection_.options().homeserver; }

    // --- the session
    // Signs in with login type "org.matrix.login.jwt"; the session becomes
    // the client's. A refused token is M_FORBIDDEN.
    boost::asio::awaitable<MxResult<Session>> login_jwt(std::string token, std::string device_display_name);
    // Takes over a session saved earlier (no request), and with it the state
    // kept for that session, when there is a state folder and its file opens;
    // otherwise the next sync starts afresh.
    void restore_session(Session session);
    // From now on each successful sync writes the client's state into the
    // folder, sealed under the passphrase when there is one (state_file.hpp).
    void keep_state_in(std::filesystem::path folder, std::optional<std::string> passphrase);
    std::optional<Session> session() const;
    // The signed-in user's id; empty without a session.
    std::string user_id() const;
    // Ends the session on the server; the client drops it locally whatever
    // the server says.
    boost::asio::awaitable<MxStatus> logout();
    // The user id the server ties the access token to.
    boost::asio::awaitable<MxResult<std::string>> whoami();

    // --- sync
    // One sync request; a successful answer updates the known rooms and the
    // next batch token (and the state folder, when kept) before it is returned.
    // A state file that cannot be written does not fail the sync.
    boost::asio::awaitable<MxResult<SyncResponse>> sync(SyncRequest request);
    std::string next_batch() const;
    void set_next_batch(std::string token);
    KnownRooms& rooms() { return rooms_; }
    const KnownRooms& rooms() const { return rooms_; }
    // The room's display name now; Empty for a room the client does not know.
    RoomDisplayName room_name(std::string_view room_id) const;

    // --- rooms
    // Joins by room id (or alias); answers the room id.
    boost::asio::awaitable<MxResult<std::string>> join(std::string room_id_or_alias);
    boost::asio::awaitable<MxStatus> leave(std::string room_id);
    // Forgets a room the user has left, here and on the server.
    boost::asio::awaitable<MxStatus> forget(std::string room_id);
    boost::asio::awaitable<MxStatus> invite(std::string room_id, std::string user_id);
    boost::asio::awaitable<MxStatus> kick(std::string room_id, std::string user_id, std::string reason);
    // The member list from the server; the known room takes it in too.
    boost::asio::awaitable<MxResult<std::vector<RoomMember>>> members(std::string room_id);
    // History from `from` (a prev_batch or end token), backwards, at most `limit` events.
    boost::asio::awaitable<MxResult<MessagesPage>> messages(std::string room_id, std::string from, int limit);
    boost::asio::awaitable<MxResult<RoomEvent>> event(std::string room_id, std::string event_id);

    // --- sending; each answers the new event's id
    // Any message-like event; the transaction id is new for every call.
    boost::asio::awaitable<MxResult<std::string>> send(std::string room_id, std::string type, json::Value content);
    // The same with the caller's transaction id, so a retry after a lost
    // answer does not post twice.
    boost::asio::awaitable<MxResult<std::string>> send_with_txn(std::string room_id, std::string type,
                                                                json::Value content, std::string txn_id);
    boost::asio::awaitable<MxResult<std::string>> send_state(std::string room_id, std::string type,
                                                             std::string state_key, json::Value content);
    boost::asio::awaitable<MxResult<std::string>> redact(std::string room_id, std::string event_id,
                                                         std::string reason);
    // A transaction id not used before by this client.
    std::string new_txn_id();

    // --- read state and typing
    // receipt_type: "m.read" or "m.read.private".
    boost::asio::awaitable<MxStatus> send_receipt(std::string room_id, std::string receipt_type,
                                                  std::string event_id);
    boost::asio::awaitable<MxStatus> set_read_markers(std::string room_id, std::string fully_read,
                                                      std::optional<std::string> read);
    boost::asio::awaitable<MxStatus> typing(std::string room_id, bool typing, std::chrono::milliseconds timeout);

    // --- createRoom, account data
    boost::asio::awaitable<MxResult<std::string>> create_room(CreateRoomRequest request);
    // None when the user has none of that type.
    boost::asio::awaitable<MxResult<std::optional<json::Value>>> account_data(std::string type);
    boost::asio::awaitable<MxStatus> set_account_data(std::string type, json::Value content);
    // Adds the room for these users to "m.direct" (read fresh from the server
    // first, so another device's entries are kept).
    boost::asio::awaitable<MxStatus> mark_direct(std::string room_id, std::vector<std::string> user_ids);

    // --- profile
    // None when the user has no display name.
    boost::asio::awaitable<MxResult<std::optional<std::string>>> display_name(std::string user_id);
    boost::asio::awaitable<MxStatus> set_display_name(std::string name);

    // --- media
    // Answers the content URI ("mxc://...").
    boost::asio::awaitable<MxResult<std::string>> upload(std::string bytes, std::string content_type,
                                                         std::string file_name);
    // The authenticated media route first; the older one for servers that do
    // not know it. A file larger than `cap` fails without being read on.
    boost::asio::awaitable<MxResult<Download>> download(MediaSource source, std::size_t cap = kDefaultMediaCap);

private:
    // The room id of a join or createRoom answer, the room now known as joined.
    MxResult<std::string> take_joined_room(MxResult<json::Value> answer);

    Connection connection_;
    KnownRooms rooms_;
    mutable std::mutex mutex_;
    std::optional<Session> session_;
    std::string next_batch_;
    std::optional<std::filesystem::path> state_folder_;
    std::optional<std::string> state_passphrase_;
    std::string txn_prefix_;
    std::atomic<std::uint64_t> txn_counter_{0};
};

// A client for the homeserver at `options.homeserver` that keeps its state in
// `state_folder` (created, with its parents, when missing), sealed under the
// passphrase when there is one. No session yet: sign in or restore one. Fails
// (as Invalid) for an address that is no homeserver URL or a folder that
// cannot be made, with the reason's text.
MxResult<std::shared_ptr<MatrixClient>> build_client(ConnectionOptions options, std::filesystem::path state_folder,
                                                     std::optional<std::string> passphrase);

// "/_matrix/client/v3" followed by the path segments, each percent-encoded.
template <class... Segments>
std::string client_path(const Segments&... segments) {
    std::string path = "/_matrix/client/v3";
    ((path += "/", path += text::percent_encode(std::string_view(segments))), ...);
    return path;
}

}  // namespace vrk::chat::matrix
