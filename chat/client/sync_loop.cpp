// The sync run of one mailbox's chat client: the invitation pass, the long
// polls with their spacing and back-off, the sync health and its notice, and
// which invitations are accepted without asking. What one answer brings is
// sync_handling.cpp.
#include <boost/asio/this_coro.hpp>

#include <algorithm>

#include "chat/auth/identities.hpp"
#include "chat/client/chat_client.hpp"
#include "core/log/module_log.hpp"

namespace vrk::chat {
namespace {
namespace asio = boost::asio;

asio::awaitable<bool> cancelled() {
    co_return (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none;
}

void warn(const std::string& line) { log::module_logger("chat")->warn("{}", line); }

// Invitations come in unasked from anyone on the server; only colleagues and
// the user's own other mailboxes get in without the user's word.
bool inviter_trusted(const ChatClient& client, const std::string& inviter) {
    const bool own_identity = client.trusted_inviters().with(
        [&](const std::vector<std::string>& ids) { return std::find(ids.begin(), ids.end(), inviter) != ids.end(); });
    if (own_identity) return true;
    const auto domains = client.internal_domains();
    // An id that encodes no address (a service account) or an empty list says
    // nothing about the inviter's organisation.
    if (domains.empty() || !user_id_to_email(inviter)) return false;
    return user_id_is_internal(inviter, domains);
}

asio::awaitable<bool> accept(ChatClient client, std::string room_id) {
    auto room = client.matrix().rooms().room(room_id);
    if (!room || room->membership != matrix::Membership::Invited) co_return false;
    auto invitation = room->invitation(client.own_user_id());
    if (!invitation || !inviter_trusted(client, invitation->inviter)) co_return false;
    auto joined = co_await client.matrix().join(room_id);
    if (!joined) {
        warn("чаты: не удалось принять приглашение " + room_id + ": " + joined.error().text());
        co_return false;
    }
    (void)co_await client.refresh_room(room_id);
    co_return true;
}

std::vector<std::string> room_ids(const ChatClient& client, matrix::Membership membership) {
    std::vector<std::string> ids;
    for (const auto& room : client.matrix().rooms().rooms_with(membership)) ids.push_back(room->room_id);
    return ids;
}

asio::awaitable<void> accept_all_and_refresh(ChatClient client) {
    for (const auto& room_id : room_ids(client, matrix::Membership::Invited))
        (void)co_await client.accept_invitation(room_id);
    bool changed = false;
    for (auto membership : {matrix::Membership::Joined, matrix::Membership::Invited})
        for (const auto& room_id : room_ids(client, membership))
            changed = co_await client.refresh_room(room_id) || changed;
    if (changed) client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
}

asio::awaitable<void> take_own_identities(ChatClient client, std::vector<std::string> user_ids) {
    std::erase(user_ids, client.own_user_id());
    client.trusted_inviters().set(std::move(user_ids));
    bool accepted = false;
    for (const auto& room_id : room_ids(client, matrix::Membership::Invited))
        accepted = co_await client.accept_invitation(room_id) || accepted;
    if (accepted) client.notify(ChatNotice{ChatNotice::RoomsChanged{}});
}

asio::awaitable<void> sync_run(ChatClient client, SyncTiming timing) {
    co_await client.accept_and_refresh_all();
    auto& matrix = client.matrix();
    bool first = true;
    std::optional<time::WaitClock::TimePoint> last_cycle;
    while (!co_await cancelled()) {
        matrix::SyncRequest request;
        if (auto since = matrix.next_batch(); !since.empty()) request.since = std::move(since);
        // The first request is answered at once, so the list is current as
        // soon as the chats open; later ones wait for news.
        if (!first) request.timeout = timing.long_poll;
        first = false;
        auto answer = co_await matrix.sync(std::move(request));
        if (co_await cancelled()) co_return;
        if (answer) {
            if (client.exchange_sync_health(SyncHealth::Ok) != SyncHealth::Ok)
                client.notify(ChatNotice{ChatNotice::SyncStatus{true, std::nullopt}});
            co_await client.handle_sync_response(std::move(answer).value());
        } else if (answer.error().is("M_UNKNOWN_TOKEN")) {
            warn("чаты: сессия больше не действует — нужен новый вход");
            client.notify(ChatNotice{ChatNotice::SessionExpired{}});
            co_return;
        } else {
            const std::string error = answer.error().text();
            warn("чаты: синхронизация: " + error);
            // One notice per failing stretch, not one per failed request.
            if (client.exchange_sync_health(SyncHealth::Failing) != SyncHealth::Failing)
                client.notify(ChatNotice{ChatNotice::SyncStatus{false, error}});
            co_await timing.clock->sleep(timing.backoff);
        }
        // A server that ignores the long-poll timeout is not flooded.
        if (last_cycle && timing.clock->now() - *last_cycle <= timing.spacing) co_await timing.clock->sleep(timing.spacing);
        last_cycle = timing.clock->now();
    }
}

}  // namespace

asio::awaitable<void> ChatClient::run_sync(SyncTiming timing) const { return sync_run(*this, std::move(timing)); }

asio::awaitable<void> ChatClient::accept_and_refresh_all() const { return accept_all_and_refresh(*this); }

asio::awaitable<bool> ChatClient::accept_invitation(std::string room_id) const {
    return accept(*this, std::move(room_id));
}

asio::awaitable<void> ChatClient::set_own_identities(std::vector<std::string> user_ids) const {
    return take_own_identities(*this, std::move(user_ids));
}

}  // namespace vrk::chat
