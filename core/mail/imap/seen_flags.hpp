// Read marks on the server: the changes queued for one mailbox, folded into one
// group per folder and direction, and the exchange that stores one group on an
// open session. When changes are queued, and who sends them, is the
// application's business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::mail {

// One queued change of a letter's read mark on the server.
struct PendingSeen {
    std::string folder;  // the folder as the store names it (a shared box's folder key included)
    std::uint32_t uid = 0;
    bool seen = false;
    // Queued again after a pass that failed on a passing trouble; such a change
    // is not queued a third time.
    bool requeued = false;
    bool operator==(const PendingSeen&) const = default;
};

// The letters of one folder that get one state.
struct SeenGroup {
    std::string folder;
    bool seen = false;
    std::vector<std::uint32_t> uids;       // ascending, each once
    std::vector<std::uint32_t> retriable;  // of those, the ones not queued again before
    bool operator==(const SeenGroup&) const = default;
};

// The batch's latest state of each letter (the change queued last wins),
// grouped by folder (byte order) and, within a folder, the unread group first.
std::vector<SeenGroup> seen_groups(std::span<const PendingSeen> batch);

// Step deadlines of the exchange, in seconds.
inline constexpr std::uint64_t kSeenSelectSeconds = 60;
inline constexpr std::uint64_t kSeenStoreSeconds = 60;

// SELECT of the folder, then "UID STORE <set> +FLAGS.SILENT (\Seen)" (or
// "-FLAGS.SILENT") with every uid of the group. A long group goes as several
// commands, each set short enough for the servers' line limits, and each
// command under a deadline of its own, so a silent server cannot hold the
// mailbox's later changes forever. The first refusal or overrun ends the call.
boost::asio::awaitable<Status> store_seen_group(ImapSession& session, std::string folder_on_server,
                                                std::vector<std::uint32_t> uids, bool seen, ImapPace pace = {});

}  // namespace vrk::mail
