// The chat client handle's construction and its small operations: the own user
// id, room lookup, membership and the internal domains. Nothing here waits or
// asks the server.
#include "chat/client/chat_client.hpp"

#include "chat/auth/identities.hpp"
#include "chat/matrix/identifiers.hpp"
#include "core/mail/address_domains.hpp"

namespace vrk::chat {

// Hands out a copy, so the caller may keep it while another thread replaces the list.
std::vector<std::string> SharedTextList::get() const {
    std::shared_lock lock(mutex_);
    return items_;
}

void SharedTextList::set(std::vector<std::string> items) {
    std::unique_lock lock(mutex_);
    // The swap leaves the old list in the parameter, which outlives the lock, so readers do not
    // wait while its strings are freed.
    items_.swap(items);
}

// The room id is copied out under the lock; an iterator or reference could be invalidated by an
// erase as soon as the lock is gone.
std::optional<std::string> DirectRoomsByPerson::find(const std::string& user_id) const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(user_id);
    if (it == rooms_.end()) return std::nullopt;
    return it->second;
}

void DirectRoomsByPerson::put(const std::string& user_id, std::string room_id) {
    std::lock_guard lock(mutex_);
    // A person has one room at most: a second put replaces the first.
    rooms_[user_id] = std::move(room_id);
}

void DirectRoomsByPerson::erase(const std::string& user_id) {
    std::lock_guard lock(mutex_);
    rooms_.erase(user_id);
}

void DirectRoomsByPerson::erase_room(std::string_view room_id) {
    std::lock_guard lock(mutex_);
    std::erase_if(rooms_, [&](const auto& entry) { return entry.second == room_id; });
}

std::optional<std::string> DirectRoomsByPerson::person_of(std::string_view room_id) const {
    std::lock_guard lock(mutex_);
    // The map is keyed by person, so finding by room is a scan; with several matches the smallest
    // user id wins.
    for (const auto& [person, room] : rooms_)
        if (room == room_id) return person;
    return std::nullopt;
}

bool RoomsMet::first_meeting(const std::string& room_id) {
    std::lock_guard lock(mutex_);
    // Looking and marking are one step under the lock, so of two callers arriving together only
    // one gets true.
    return rooms_.insert(room_id).second;
}

// The state is held through shared pointers so that copies of the handle see the same lists, lock
// and health. The single permit makes dm_lock mutually exclusive. `matrix` may be null here, but
// `cache` must not be.
ChatClient::ChatClient(ServiceEndpoint service, std::shared_ptr<matrix::MatrixClient> matrix,
                       std::shared_ptr<ChatStore> cache, ChatNoticeListener notify,
                       std::vector<std::string> internal_domains)
    : service_(std::move(service)),
      matrix_(std::move(matrix)),
      cache_(std::move(cache)),
      notify_(std::make_shared<const ChatNoticeListener>(std::move(notify))),
      internal_domains_(std::make_shared<SharedTextList>(std::move(internal_domains))),
      dm_lock_(std::make_shared<tasks::TaskPermits>(1)),
      dm_rooms_(std::make_shared<DirectRoomsByPerson>()),
      dm_marked_(std::make_shared<RoomsMet>()),
      sync_health_(std::make_shared<std::atomic<SyncHealth>>(SyncHealth::Unknown)),
      trusted_inviters_(std::make_shared<SharedTextList>()) {
    // Asks the member, since the `matrix` parameter has already been moved from.
    cache_->set_me(own_user_id());
}

void ChatClient::notify(ChatNotice notice) const {
    // The pointer is set by the constructor, but the listener in it may be empty. It runs within
    // this call, so a slow listener holds up the caller.
    if (*notify_) (*notify_)(std::move(notice));
}

std::string ChatClient::own_user_id() const { return matrix_ ? matrix_->user_id() : std::string(); }

std::optional<std::string> ChatClient::access_token() const {
    auto session = matrix_ ? matrix_->session() : std::nullopt;
    if (!session) return std::nullopt;
    return std::move(session->access_token);
}

// The form is checked before the lookup, so a malformed id is told apart from an unknown room.
// Past that check a Matrix client is required, unlike in own_user_id.
Result<std::shared_ptr<const matrix::KnownRoom>> ChatClient::room_by_id(std::string_view room_id) const {
    if (auto fault = matrix::room_id_fault(room_id)) return CoreError::chat(std::move(*fault));
    auto room = matrix_->rooms().room(room_id);
    if (!room) return CoreError::not_found("чат");
    return room;
}

std::string ChatClient::member_display_name(std::string_view room_id, std::string_view user_id) const {
    if (auto room = room_by_id(room_id); room.ok()) {
        if (auto member = room.value()->member(user_id))
            return member->display_name.empty() ? user_id_local_part(user_id) : member->display_name;
    }
    // A malformed room id ends here too, as room_by_id fails for it just as for an unknown room.
    return user_id_short_name(user_id);
}

void ChatClient::set_internal_domains(std::vector<std::string> domains) {
    internal_domains_->set(std::move(domains));
}

std::vector<std::string> ChatClient::internal_domains() const { return internal_domains_->get(); }

bool ChatClient::is_internal_address(std::string_view address) const {
    // The scan runs under the list's read lock, so nothing it calls may reach
    // set_internal_domains, which would wait for that same lock.
    return internal_domains_->with(
        [&](const std::vector<std::string>& domains) { return mail::address_in_domains(address, domains); });
}

bool chat_room_is_member(const ChatClient& client, std::string_view room_id) {
    auto room = client.room_by_id(room_id);
    if (!room.ok()) return false;
    // Knowing the room is not enough: a known room with another membership answers false.
    auto membership = room.value()->membership;
    return membership == matrix::Membership::Joined || membership == matrix::Membership::Invited;
}

}  // namespace vrk::chat
