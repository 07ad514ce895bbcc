// The store jobs that answer one store listing as it comes: the signatures,
// drafts, scheduled letters, shared mailboxes and pending moves, and the claim
// of the letters due now. Each runs on the blocking pool and returns the
// operation's list or error unchanged; naming them keeps every store job of
// the commands and background passes in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/outgoing/drafts_list.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/mail/outgoing/signature.hpp"
#include "core/mail/shared/shared_boxes.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::jobs {

// The default signature first, then the others by name.
Result<std::vector<mail::Signature>> signatures_job(store::Store& store);

// Newest change first.
Result<std::vector<mail::DraftRow>> drafts_job(store::Store& store);

// Pending and failed letters, and those sent within the last day, by send time.
Result<std::vector<mail::ScheduledLetter>> scheduled_job(store::Store& store, std::int64_t now);

// The letters this job moved from "pending" to "sending": none when none is due.
Result<std::vector<mail::ScheduledLetter>> claim_due_job(store::Store& store, std::int64_t now);

// The shared mailboxes of one account, or of all when none is named.
Result<std::vector<mail::SharedBoxListing>> shared_boxes_job(store::Store& store,
                                                             const std::optional<std::string>& account_id);

// The shared mailboxes of one account, for the work on its server.
Result<std::vector<mail::SharedBoxListing>> account_shared_boxes_job(store::Store& store,
                                                                     const std::string& account_id);

// The letters marked to move, as the server step takes them.
Result<std::vector<mail::PendingOutgoing>> pending_outgoing_job(store::Store& store);

}  // namespace vrk::jobs
