// A small homeserver for tests of the chat client: plain HTTP on 127.0.0.1,
// the client-server API the chat code uses (JWT login, logout, whoami, rooms,
// membership, state, a timeline with stream tokens, long-poll /sync that
// answers at once when something new arrives, /messages, sending with
// transaction-id idempotence, redaction, receipts, typing, createRoom,
// account data, profile, media). A test plays the other users through the
// methods below and reads back what the client sent. Runs on a thread of its
// own; every method may be called from the test's thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vrk::test {

struct HomeserverRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string body;
    std::string user_id;  // whose token it carried; empty for none or an unknown one
};

class FakeHomeserver {
public:
    using Json = nlohmann::json;

    struct Options {
        std::string server_name = "vorna.test";
        // The longest a /sync waits for news, whatever timeout the client
        // asks for; a test that checks a wake-up keeps it long, one that
        // checks an empty answer makes it short.
        std::chrono::milliseconds long_poll_cap = std::chrono::seconds(30);
        // Only the old media routes: the authenticated ones answer as unknown.
        bool legacy_media_only = false;
    };

    FakeHomeserver();
    explicit FakeHomeserver(Options options);
    ~FakeHomeserver();
    FakeHomeserver(const FakeHomeserver&) = delete;
    FakeHomeserver& operator=(const FakeHomeserver&) = delete;

    // "http://127.0.0.1:<port>"
    std::string url() const;
    const std::string& server_name() const { return options_.server_name; }

    // --- users and sign-in
    // "@local:server", with the display name set when not empty.
    std::string add_user(const std::string& localpart, const std::string& display_name = "");
    // A login with this JSON Web Token signs `user_id` in; any other token is refused.
    void accept_jwt(const std::string& jwt, const std::string& user_id);
    // An access token for the user without a login, as another client of theirs has.
    std::string token_for(const std::string& user_id);
    bool token_valid(const std::string& token) const;

    // --- acting as other users
    std::string create_room(const std::string& creator, const Json& request = Json::object());
    void invite(const std::string& room_id, const std::string& sender, const std::string& user_id,
                bool is_direct = false);
    void join(const std::string& room_id, const std::string& user_id);
    void leave(const std::string& room_id, const std::string& user_id);
    // A message-like event; answers its id.
    std::string post(const std::string& room_id, const std::string& sender, const std::string& type,
                     const Json& content);
    std::string set_state(const std::string& room_id, const std::string& sender, const std::string& type,
                          const std::string& state_key, const Json& content);
    void set_typing(const std::string& room_id, const std::vector<std::string>& user_ids);
    void set_receipt(const std::string& room_id, const std::string& user_id, const std::string& event_id);
    void set_account_data(const std::string& user_id, const std::string& type, const Json& content);

    // --- reading back
    // The room's timeline events in order, as the server holds them now.
    std::vector<Json> timeline(const std::string& room_id) const;
    std::optional<Json> state(const std::string& room_id, const std::string& type,
                              const std::string& state_key = "") const;
    std::optional<Json> account_data(const std::string& user_id, const std::string& type) const;
    std::optional<std::string> display_name(const std::string& user_id) const;
    // The bytes of an uploaded "mxc://" file; none when unknown.
    std::optional<std::string> media(const std::string& mxc) const;
    std::vector<HomeserverRequest> requests() const;
    // Requests whose path (without the query) ends with `suffix` and have that method.
    std::vector<HomeserverRequest> requests_to(const std::string& method, const std::string& suffix) const;
    // Waits (at most 20 s) until that many /sync requests are waiting for news.
    void wait_for_waiting_syncs(std::size_t count) const;

    // --- scripted trouble
    // The next request whose path contains `path_part` gets this answer instead.
    void fail_next(const std::string& path_part, int status, const Json& body);
    // Requests whose path contains `path_part` are never answered.
    void stall(const std::string& path_part);

private:
    struct Event {
        std::int64_t pos = 0;
        Json json;
    };
    struct Room {
        std::string id;
        std::string creator;
        std::vector<Event> timeline;
        std::map<std::pair<std::string, std::string>, Event> state;
        std::vector<std::string> typing;
        std::int64_t typing_pos = 0;
        Json receipts = Json::object();
        std::int64_t receipt_pos = 0;
    };
    struct User {
        std::string display_name;
        std::map<std::string, std::pair<std::int64_t, Json>> account_data;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
    };
    struct Parsed;
    class Connection;

    void serve();
    void notify_locked();
    Answer handle(const Parsed& request);
    Answer handle_locked(const Parsed& request, const std::string& user);
    std::optional<Answer> sync_answer_locked(const std::string& user, const Parsed& request, bool force);

    std::string new_event_locked(Room& room, const std::string& sender, const std::string& type, Json content,
                                 std::optional<std::string> state_key);
    std::string membership_locked(const Room& room, const std::string& user) const;
    void set_membership_locked(Room& room, const std::string& sender, const std::string& user,
                               const std::string& membership, Json extra = Json::object());
    std::string create_room_locked(const std::string& creator, const Json& request);
    Json stripped_state_locked(const Room& room, const std::string& user) const;
    Json room_summary_locked(const Room& room, const std::string& user) const;
    Room* room_locked(const std::string& id);

    Options options_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::int64_t pos_ = 0;
    std::uint64_t serial_ = 0;
    std::map<std::string, User> users_;
    std::map<std::string, std::string> jwts_;
    std::map<std::string, std::string> tokens_;  // access token → user id
    std::map<std::string, std::string> txns_;    // token + " " + room + " " + txn → event id
    std::map<std::string, Room> rooms_;
    std::map<std::string, std::pair<std::string, std::string>> media_;  // media id → (type, bytes)
    std::vector<HomeserverRequest> requests_;
    std::vector<std::pair<std::string, std::pair<int, Json>>> failures_;
    std::vector<std::string> stalls_;
    std::size_t waiting_syncs_ = 0;
    std::vector<std::shared_ptr<boost::asio::steady_timer>> waiters_;  // touched on the server's thread only
    std::thread thread_;
};

}  // namespace vrk::test
