// Read marks of letters: set in the store at once, and on the mail server
// shortly after. `apply_seen` writes the store's mark and queues the change
// for the letter's mailbox; one `push_seen_flags` task per mailbox gathers what
// was queued for a moment and stores it on the server, one UID STORE per folder
// and direction. The server side is best effort: a failed pass is one warning
// in the log, never the user's error. Which commands mark letters is theirs.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/task_waits.hpp"
#include "core/error/result.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::letters {

// What the upload works with besides the state. Set-up or a test may register
// its own; the defaults are the real ones.
struct ReadFlagServices {
    static constexpr std::string_view kManagedAs = "readFlags";

    // How long changes gather before a pass takes them: a burst of marks (a
    // list gone through, a thread opened) becomes one exchange per folder.
    std::chrono::seconds gather{1};
    // The wait itself; a timer when empty.
    shell::TaskWait wait;
    // Step deadlines and waits of the IMAP sessions.
    mail::ImapPace pace;

    boost::asio::awaitable<void> pause() const;
};

// The services registered with the application, or the real ones when none is.
const ReadFlagServices& read_flag_services(const shell::AppHandle& app);

// Sets the letter's read mark in the store and queues the change for the
// server, starting the mailbox's upload task when none runs. Blocking (the
// store write runs on the calling thread): call it from a job. A letter that
// does not exist, or lives only here, fails with the store's error and queues
// nothing. The mark is written and queued even when the letter already has it.
Status apply_seen(const shell::AppHandle& app, shell::AppState& state, std::int64_t id, bool seen);

// The upload task of one mailbox, started by apply_seen and never awaited:
// wait, take the mailbox's queue, store it on the server, again, until a wait
// finds nothing queued. A pass that fails on a passing trouble (the network, a
// time-out) queues its undone changes once more, so that a letter read here is
// not turned unread by the next synchronisation.
boost::asio::awaitable<void> push_seen_flags(shell::AppHandle app, std::string account_id);

// The warning a failed pass writes, before the error's text.
inline constexpr std::string_view kSeenPassWarning = "флаг «прочитано» на сервере: ";

}  // namespace vrk::letters
