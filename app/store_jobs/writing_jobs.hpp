// The store jobs behind the signature and send-later commands that do more
// than one store operation: a change of the signatures followed by the whole
// list the front end replaces its own with, and taking a letter out of the
// queue only once it reads back as a letter. Each runs on the blocking pool;
// each store operation takes the store lock for itself, so another job may
// run between two of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/outgoing/signature.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::jobs {

// Saves the signature (id 0: a new one) and answers the list after the save.
// A failed save is the answer and no list is read.
Result<std::vector<mail::Signature>> save_signature_job(store::Store& store,
                                                        const mail::Signature& signature,
                                                        std::int64_t now);

// Files the signature in the trash and deletes it (the newest remaining one
// becomes the default when it was), then answers the list.
Result<std::vector<mail::Signature>> delete_signature_job(store::Store& store, std::int64_t id,
                                                          std::int64_t now);

// Makes the signature the only default, or with no id leaves none, then answers the list.
Result<std::vector<mail::Signature>> default_signature_job(store::Store& store,
                                                           std::optional<std::int64_t> id);

// Queues the letter to go out from the mailbox at `send_at` and answers its id:
// the mailbox must exist ("не найдено: <id>") and the letter's sender be the
// mailbox or one of its shared boxes; the letter is stored as its compact JSON.
Result<std::int64_t> schedule_send_job(store::Store& store, const std::string& account_id,
                                       const mail::Outgoing& letter, std::int64_t send_at,
                                       std::int64_t now);

// Takes a pending or failed letter out of the queue and answers it. Its stored
// text is read as a letter before it is removed: one that does not read stays
// queued and the answer is "json: …".
Result<mail::Outgoing> cancel_scheduled_job(store::Store& store, std::int64_t id);

}  // namespace vrk::jobs
