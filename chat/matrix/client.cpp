// The session and the sync of the homeserver client.
#include "chat/matrix/client.hpp"

#include "chat/matrix/identifiers.hpp"
#include "chat/matrix/state_file.hpp"
#include "core/text/percent_encoding.hpp"
#include "platform/private_files.hpp"
#include "core/text/random_token.hpp"

namespace vrk::chat::matrix {
namespace {

namespace asio = boost::asio;

}  // namespace

MxResult<std::shared_ptr<MatrixClient>> build_client(ConnectionOptions options, std::filesystem::path state_folder,
                                                     std::optional<std::string> passphrase) {
    // Both checks return before a client exists, so a caller never gets one without its folder or
    // with a faulty address.
    if (auto failed = platform::create_private_folders(state_folder)) return MatrixError::invalid(*failed);
    if (auto fault = homeserver_url_fault(options.homeserver)) return MatrixError::invalid(*fault);
    auto client = std::make_shared<MatrixClient>(std::move(options));
    // Set before any session: restore_session reads the state from this folder and sync writes it
    // there. While no folder is set, both leave files alone.
    client->keep_state_in(std::move(state_folder), std::move(passphrase));
    return client;
}

MatrixClient::MatrixClient(ConnectionOptions options)
    : connection_(std::move(options)), txn_prefix_(text::random_url_token(9)) {}

asio::awaitable<MxResult<Session>> MatrixClient::login_jwt(std::string token, std::string device_display_name) {
    json::Value body{{"type", "org.matrix.login.jwt"},
                     {"token", token},
                     {"initial_device_display_name", device_display_name}};
    auto answer = co_await connection_.call("POST", client_path("login"), std::move(body), std::nullopt, false);
    if (!answer) co_return std::move(answer).error();
    Session session{text_member(*answer, "user_id"), text_member(*answer, "device_id"),
                    text_member(*answer, "access_token"), std::nullopt};
    // Stays nullopt when the answer has no refresh token, so an empty text never stands for one.
    if (auto refresh = text_member(*answer, "refresh_token"); !refresh.empty()) session.refresh_token = refresh;
    // Checked before restore_session, so an answer without an access token or a valid user id
    // leaves the client's present session as it was.
    if (session.access_token.empty() || !is_user_id(session.user_id))
        co_return MatrixError::bad_answer("сервер чатов не выдал сессию");
    // A new login takes the same path as a restored one, so it also picks up the kept state. The
    // session is passed as a copy because it is returned as well.
    restore_session(session);
    co_return session;
}

void MatrixClient::restore_session(Session session) {
    connection_.set_access_token(session.access_token);
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> passphrase;
    {
        // The folder and passphrase are copied out so that the lock is released before the state
        // is loaded: the loader is handed this client, whose methods, such as set_next_batch, take
        // the same mutex themselves.
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
        folder = state_folder_;
        passphrase = state_passphrase_;
    }
    // A state file that does not open only costs an initial sync.
    if (folder) (void)load_client_state(*folder, passphrase, *this);
}

void MatrixClient::keep_state_in(std::filesystem::path folder, std::optional<std::string> passphrase) {
    std::lock_guard lock(mutex_);
    state_folder_ = std::move(folder);
    state_passphrase_ = std::move(passphrase);
}

// Hands out a copy made under the lock, so the caller may keep it or move from it without touching
// the client's session.
std::optional<Session> MatrixClient::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

std::string MatrixClient::user_id() const {
    std::lock_guard lock(mutex_);
    return session_ ? session_->user_id : std::string();
}

asio::awaitable<MxStatus> MatrixClient::logout() {
    auto answer = co_await connection_.call("POST", client_path("logout"), json::Value::object());
    // Comes after the call, which needs the token to name the session to end. Token and session
    // are dropped even when the call failed: the client is then signed out locally and the caller
    // still gets the error.
    connection_.set_access_token({});
    {
        std::lock_guard lock(mutex_);
        session_.reset();
    }
    if (!answer) co_return std::move(answer).error();
    co_return MxStatus{};
}

asio::awaitable<MxResult<std::string>> MatrixClient::whoami() {
    auto answer = co_await connection_.call("GET", client_path("account", "whoami"), std::nullopt);
    if (!answer) co_return std::move(answer).error();
    std::string id = text_member(*answer, "user_id");
    if (id.empty()) co_return MatrixError::bad_answer("сервер чатов не назвал пользователя");
    co_return id;
}

asio::awaitable<MxResult<SyncResponse>> MatrixClient::sync(SyncRequest request) {
    std::string path = client_path("sync");
    char separator = '?';
    // The first parameter is joined with '?', later ones with '&': since "s1" and a timeout of
    // 30000 give "?since=s1&timeout=30000". Values are percent-encoded because a token may hold
    // signs with a meaning in a query.
    auto add = [&](std::string_view name, std::string_view value) {
        path += separator;
        path += name;
        path += '=';
        path += text::percent_encode(value);
        separator = '&';
    };
    if (request.since) add("since", *request.since);
    if (request.timeout) add("timeout", std::to_string(request.timeout->count()));
    if (!request.filter.empty()) add("filter", request.filter);
    if (request.full_state) add("full_state", "true");
    std::optional<time::WaitClock::Duration> limit;
    // The server may hold a long poll for the full timeout, so the client has to wait longer or it
    // would give up just before an empty answer. A poll of 30 seconds with a margin of 5 gets a
    // limit of 35.
    if (request.timeout) limit = *request.timeout + connection_.options().long_poll_margin;
    auto answer = co_await connection_.call("GET", std::move(path), std::nullopt, limit);
    if (!answer) co_return std::move(answer).error();
    auto response = SyncResponse::from_json(*answer);
    if (!response) co_return std::move(response).error();
    // The failures above return before this point and leave the old token, so the next sync asks
    // for the same span again. The rooms are applied before the token moves on, because the server
    // sends only what came after it.
    rooms_.apply(*response, user_id());
    set_next_batch(response->next_batch);
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> passphrase;
    {
        std::lock_guard lock(mutex_);
        folder = state_folder_;
        passphrase = state_passphrase_;
    }
    // The next run continues from here; a file that cannot be written costs
    // that run an initial sync, not this answer.
    if (folder) (void)save_client_state(*folder, passphrase, *this);
    co_return std::move(*response);
}

std::string MatrixClient::next_batch() const {
    std::lock_guard lock(mutex_);
    return next_batch_;
}

void MatrixClient::set_next_batch(std::string token) {
    std::lock_guard lock(mutex_);
    next_batch_ = std::move(token);
}

RoomDisplayName MatrixClient::room_name(std::string_view room_id) const {
    auto room = rooms_.room(room_id);
    // An unknown room gives a default-constructed name, not an error.
    return room ? room_display_name(*room, user_id()) : RoomDisplayName{};
}

// The prefix is drawn once per client object and the counter tells its ids apart: with the prefix
// "abc" and the counter at 4 the next id is "abc.5". A homeserver takes a repeated id for a
// resend, so a counter alone could clash with ids of an earlier run.
std::string MatrixClient::new_txn_id() { return txn_prefix_ + "." + std::to_string(++txn_counter_); }

}  // namespace vrk::chat::matrix
