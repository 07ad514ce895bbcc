// ChatClient: the handle of one mailbox's connection to the organisation's
// chat server, which every chat operation of that mailbox works through. Copies
// share everything but the service endpoint's address. The operations declared
// here are defined by concern (client_build, own_profile, sync_loop,
// sync_handling, room_refresh); sending and direct chats live elsewhere.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chat/auth/service_endpoint.hpp"
#include "chat/client/chat_notice.hpp"
#include "chat/client/typing_times.hpp"
#include "chat/matrix/client.hpp"
#include "chat/store/chat_store.hpp"
#include "core/error/result.hpp"
#include "core/tasks/task_permits.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::chat {

// A list of texts read by many and replaced as a whole; no failing code runs
// under its lock.
class SharedTextList {
public:
    explicit SharedTextList(std::vector<std::string> items = {}) : items_(std::move(items)) {}
    std::vector<std::string> get() const;
    void set(std::vector<std::string> items);
    // Answers `test(list)` while holding the read lock, so a scan needs no copy.
    template <class Test>
    auto with(Test&& test) const {
        std::shared_lock lock(mutex_);
        return test(static_cast<const std::vector<std::string>&>(items_));
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<std::string> items_;
};

// Direct chats this client created, by the person's chat user id.
class DirectRoomsByPerson {
public:
    std::optional<std::string> find(const std::string& user_id) const;
    void put(const std::string& user_id, std::string room_id);
    void erase(const std::string& user_id);
    // Drops every entry that points at the room.
    void erase_room(std::string_view room_id);
    // The person of the first entry pointing at the room.
    std::optional<std::string> person_of(std::string_view room_id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> rooms_;
};

// Room ids met once; the first meeting alone answers true.
class RoomsMet {
public:
    bool first_meeting(const std::string& room_id);

private:
    std::mutex mutex_;
    std::set<std::string, std::less<>> rooms_;
};

// The waits of the sync loop; tests give a clock of their own.
struct SyncTiming {
    // How long the server may hold a request when nothing is new.
    std::chrono::milliseconds long_poll = std::chrono::seconds(30);
    // A server that answers every long poll at once is asked no more often.
    std::chrono::milliseconds spacing = std::chrono::seconds(1);
    // The pause after a failed request before the next one.
    std::chrono::milliseconds backoff = std::chrono::seconds(5);
    std::shared_ptr<time::WaitClock> clock = time::steady_clock();
};

enum class SyncHealth : std::uint8_t { Unknown = 0, Ok = 1, Failing = 2 };

class ChatClient {
public:
    // Sets the cache's `me` to the client's session user (empty without one).
    // Never fails.
    ChatClient(ServiceEndpoint service, std::shared_ptr<matrix::MatrixClient> matrix,
               std::shared_ptr<ChatStore> cache, ChatNoticeListener notify,
               std::vector<std::string> internal_domains);

    const ServiceEndpoint& service() const { return service_; }
    matrix::MatrixClient& matrix() const { return *matrix_; }
    const std::shared_ptr<matrix::MatrixClient>& matrix_ptr() const { return matrix_; }
    ChatStore& cache() const { return *cache_; }
    const std::shared_ptr<ChatStore>& cache_ptr() const { return cache_; }
    // Reports a change the front end must hear about; returns at once.
    void notify(ChatNotice notice) const;

    // The Matrix client of one mailbox for the homeserver at `homeserver`,
    // keeping its state in `store_dir` (made with its parents), sealed under
    // the passphrase when there is one; not signed in. A folder that cannot be
    // made is an input-output error, a client that cannot be made a chat error.
    // `options` carries the HTTP settings; its homeserver is replaced.
    static Result<std::shared_ptr<matrix::MatrixClient>> build(const std::filesystem::path& store_dir,
                                                               std::string_view homeserver,
                                                               std::optional<std::string> passphrase,
                                                               matrix::ConnectionOptions options = {});
    // Publishes the owner's name as the signed-in user's display name unless
    // it is blank, looks like an address or is there already. Never fails.
    static boost::asio::awaitable<void> set_own_profile(std::shared_ptr<matrix::MatrixClient> matrix,
                                                        std::string name);

    // The coroutines below work on a copy of the handle, so the caller's copy
    // may go away while they run.

    // The sync run: the invitation pass, then long polls until the server no
    // longer accepts the token (SessionExpired) or the task is cancelled.
    boost::asio::awaitable<void> run_sync(SyncTiming timing = {}) const;
    // Accepts the trusted invitations and refreshes every room's row;
    // RoomsChanged when a row changed.
    boost::asio::awaitable<void> accept_and_refresh_all() const;
    // Joins a pending invitation whose inviter is trusted; true when joined.
    boost::asio::awaitable<bool> accept_invitation(std::string room_id) const;
    // The chat ids of the user's other mailboxes (the own id left out), then
    // every pending invitation offered again.
    boost::asio::awaitable<void> set_own_identities(std::vector<std::string> user_ids) const;
    // Stores what one sync answer brings and raises its notices. Never fails.
    boost::asio::awaitable<void> handle_sync_response(matrix::SyncResponse response) const;

    // Rewrites the room's cache row from what the client knows of the room;
    // true when the row was written. Never fails.
    boost::asio::awaitable<bool> refresh_room(std::string room_id) const;
    // Invites the user unless the room is unknown, not joined, or the user is
    // in it already; a refusal comes back in the user's words.
    boost::asio::awaitable<Status> invite_user(std::string room_id, std::string user_id) const;

    // The signed-in user's id; empty without a session.
    std::string own_user_id() const;
    // The session's access token, which the organisation's service also
    // accepts for the chat user; none without a session.
    std::optional<std::string> access_token() const;

    // The known room (no request): a text not starting with "!" or holding a
    // NUL byte is a chat error, an unknown room the not-found error "чат".
    Result<std::shared_ptr<const matrix::KnownRoom>> room_by_id(std::string_view room_id) const;

    // The name a user is shown under in the room: the member's display name,
    // else the local part of the id; for a non-member or an unknown room the
    // short name of the id. Never fails.
    std::string member_display_name(std::string_view room_id, std::string_view user_id) const;

    void set_internal_domains(std::vector<std::string> domains);
    std::vector<std::string> internal_domains() const;
    bool is_internal_address(std::string_view address) const;

    // Whose invitations are accepted without asking; never the own user id.
    SharedTextList& trusted_inviters() const { return *trusted_inviters_; }

    // Held across the awaits of finding or creating one person's direct chat,
    // so that two requests for the same person cannot create two rooms.
    tasks::TaskPermits& dm_lock() const { return *dm_lock_; }
    DirectRoomsByPerson& dm_rooms() const { return *dm_rooms_; }
    // Direct chats the room refresh has met; only the first meeting may mark one.
    RoomsMet& dm_marked() const { return *dm_marked_; }

    // When the user's typing notices last went out, by room.
    TypingTimes& typing_times() const { return *typing_times_; }

    SyncHealth sync_health() const { return sync_health_->load(); }
    // Puts in the new health and answers the one it replaces.
    SyncHealth exchange_sync_health(SyncHealth health) const { return sync_health_->exchange(health); }

private:
    ServiceEndpoint service_;
    std::shared_ptr<matrix::MatrixClient> matrix_;
    std::shared_ptr<ChatStore> cache_;
    std::shared_ptr<const ChatNoticeListener> notify_;
    std::shared_ptr<SharedTextList> internal_domains_;
    std::shared_ptr<tasks::TaskPermits> dm_lock_;
    std::shared_ptr<DirectRoomsByPerson> dm_rooms_;
    std::shared_ptr<RoomsMet> dm_marked_;
    std::shared_ptr<std::atomic<SyncHealth>> sync_health_;
    std::shared_ptr<SharedTextList> trusted_inviters_;
    std::shared_ptr<TypingTimes> typing_times_ = std::make_shared<TypingTimes>();
};

// Joined to, or invited into, the room; every failure answers false.
bool chat_room_is_member(const ChatClient& client, std::string_view room_id);

}  // namespace vrk::chat
