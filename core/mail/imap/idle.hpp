// Waiting on a selected folder for the server's news with IDLE: the command,
// the wait for untagged data or for the renewal time, DONE and the completion;
// and, for a server without IDLE, asking for the news with NOOP. What the news
// means, how often to ask, and what to do about it, are the caller's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::mail {

// How one IDLE round ended: the server reported something of the folder (a
// new count, an expunge, a flag change), or the renewal time passed quietly.
enum class IdleEnd { Changed, Renewed };

// One round on a session with a folder selected: IDLE, then a wait until the
// server sends untagged data or `renew_seconds` of `pace.wait` pass, then DONE
// and the server's completion, which must come within the step "IDLE" of 60 s
// of `pace.step`. Status lines the server sends to keep the connection alive
// ("* OK Still here") are no news and do not end the wait. A failure (the
// text of imap_error_text) spends the session.
//
// The wait reads while the renewal may write DONE, so the caller's executor
// must run them one at a time: a strand, or a context with one thread.
boost::asio::awaitable<Result<IdleEnd>> idle_round(ImapSession& session, std::uint64_t renew_seconds,
                                                   ImapPace pace = {});

// One look for news on a session with a folder selected, for a server that
// offers no IDLE: NOOP, whose answer must come within the step "NOOP" of 60 s
// of `pace.step`. Untagged data in the answer is news (Changed); status lines
// are not (Renewed). A failure (the text of imap_error_text) spends the session.
boost::asio::awaitable<Result<IdleEnd>> noop_round(ImapSession& session, ImapPace pace = {});

}  // namespace vrk::mail
