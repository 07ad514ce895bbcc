// The IMAP sessions of one mailbox kept for one synchronisation run (or one
// shared box): idle sessions are lent to each folder in turn and more are
// opened under the identity's connection limit. What is done on a session is
// the folder synchronisation's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::sync {

struct PooledSession {
    mail::ImapSession session;
    bool fresh = false;  // opened just now, not taken from the idle list
};

class SessionPool {
  public:
    SessionPool(std::string host, std::uint16_t port, std::string login, mail::ImapAuth auth,
                mail::ImapPace pace = {});
    SessionPool(SessionPool&&) = default;
    SessionPool& operator=(SessionPool&&) = default;

    // A new session, whatever is idle.
    boost::asio::awaitable<Result<mail::ImapSession>> open();
    void give_back(mail::ImapSession session);

    // Google's servers count our connections against a low limit shared with
    // the user's other programs: 2 parallel downloads there, 4 elsewhere.
    bool google() const { return google_; }
    std::size_t parallel_limit() const { return google_ ? 2 : 4; }
    std::size_t idle_count() const { return idle_.size(); }
    const std::string& login() const { return login_; }

  private:
    friend boost::asio::awaitable<Result<PooledSession>> take_pooled_session(SessionPool& pool);
    friend boost::asio::awaitable<void> logout_pooled_sessions(SessionPool& pool);

    std::string host_;
    std::uint16_t port_;
    std::string login_;
    mail::ImapAuth auth_;
    mail::ImapPace pace_;
    bool google_;
    std::vector<mail::ImapSession> idle_;
};

// The session given back last; none idle: a new one through connect_limited.
// The taken session is not tested: a dead one shows itself at its first command.
boost::asio::awaitable<Result<PooledSession>> take_pooled_session(SessionPool& pool);

// LOGOUT on each idle session in list order, every answer ignored; then the
// sessions are dropped and their connection places return.
boost::asio::awaitable<void> logout_pooled_sessions(SessionPool& pool);

}  // namespace vrk::sync
