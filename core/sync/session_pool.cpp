/*
 * Lends out a mailbox's IMAP sessions, using the idle list as a stack and connecting only when it
 * is empty. A session that is out belongs to its borrower, so the pool can neither reuse it nor
 * log it out until give_back returns it.
 */
#include "core/sync/session_pool.hpp"

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/connection_semaphore.hpp"

namespace vrk::sync {

namespace asio = boost::asio;

SessionPool::SessionPool(std::string host, std::uint16_t port, std::string login,
                         mail::ImapAuth auth, mail::ImapPace pace)
    : host_(std::move(host)),
      port_(port),
      login_(std::move(login)),
      auth_(std::move(auth)),
      pace_(pace),
      google_(mail::is_google_host(host_)) {}

asio::awaitable<Result<PooledSession>> take_pooled_session(SessionPool& pool) {
    if (!pool.idle_.empty()) {
        // The move leaves an empty shell in the vector, which pop_back removes so that it can't be
        // lent again.
        PooledSession taken{std::move(pool.idle_.back()), false};
        pool.idle_.pop_back();
        co_return std::move(taken);
    }
    auto session = co_await pool.open();
    if (!session) co_return std::move(session).error();
    co_return PooledSession{std::move(*session), true};
}

asio::awaitable<Result<mail::ImapSession>> SessionPool::open() {
    co_return co_await mail::connect_limited(host_, port_, login_, auth_, pace_);
}

void SessionPool::give_back(mail::ImapSession session) {
    idle_.push_back(std::move(session));
}

asio::awaitable<void> logout_pooled_sessions(SessionPool& pool) {
    // Emptied before the first co_await, so nobody can borrow a session while its LOGOUT is
    // pending.
    auto sessions = std::move(pool.idle_);
    pool.idle_.clear();
    for (auto& session : sessions) co_await mail::imap_logout(session, pool.pace_);
}

}  // namespace vrk::sync
