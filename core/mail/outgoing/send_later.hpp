// The send-later queue: letters the user asked to send at a later time, from
// queueing through claiming by a sender to the outcome of the send. The store
// never sends mail and never reads inside a letter: the payload is the JSON text
// of an Outgoing letter that the callers write and read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Row;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

struct ScheduledLetter {
    std::int64_t id = 0;
    std::string account_id;
    std::string payload;  // stored and answered unchanged
    std::int64_t send_at = 0;
    std::string status;  // "pending", "sending", "sent" or "failed"
    std::optional<std::string> error;
    std::optional<std::int64_t> sent_at;

    static ScheduledLetter from_row(const store::Row& row);
    bool operator==(const ScheduledLetter&) const = default;
};

// Queues a letter as "pending"; a send time in the past makes it due at once.
// Answers the new letter's id.
Result<std::int64_t> schedule_letter(store::Store& store, std::string_view account_id, std::string_view payload,
                                     std::int64_t send_at, std::int64_t now);

// The queue as shown: pending and failed letters, and letters sent within the
// last day, by send time. Letters being sent are not shown.
Result<std::vector<ScheduledLetter>> scheduled_list(store::Store& store, std::int64_t now);

// Moves the pending letters that are due at `now` to "sending" and hands them
// out, each exactly once however many claims run at the same time. The caller
// owns every letter handed out and must record "sent" or "failed" for it. An
// update that fails ends the claim with its error and hands out nothing; the
// letters it had moved stay "sending" until the next start reports them failed.
Result<std::vector<ScheduledLetter>> claim_scheduled(store::Store& store, std::int64_t now);

// Records a send's outcome: "sent" also stamps sent_at with `now`; any other
// status keeps the sent_at it had. The error is written as given.
Status set_scheduled_status(store::Store& store, std::int64_t id, std::string_view status,
                            const std::optional<std::string>& error, std::int64_t now);

// Moves a pending or failed letter to a new time as "pending", clearing its
// error; a letter being sent or already sent is left as it is.
Status reschedule_send(store::Store& store, std::int64_t id, std::int64_t send_at);

// Takes a pending or failed letter back out of the queue and answers its
// payload. `accept` sees the payload first, under the same hold of the store
// lock: a refusal is the answer and the letter stays, so a letter the caller
// cannot read back is never lost. A letter that is being sent or was sent can
// no longer be taken back: it stays and the cancel fails with a message saying so.
Result<std::string> cancel_scheduled(store::Store& store, std::int64_t id,
                                     const std::function<Status(std::string_view payload)>& accept);

// Run once at start-up, before any sender claims: a letter left "sending" by an
// application that ended mid-send becomes "failed" with a message that it may
// have gone out. It is never sent again by itself; the user decides after
// checking the sent folder. Answers the number of such letters.
Result<std::int64_t> fail_interrupted_sends(store::Store& store);

}  // namespace vrk::mail
