/*
 * Forwards each call to one mail operation and returns its Result untouched, keeping no state
 * between calls.
 */
#include "app/store_jobs/listing_jobs.hpp"

#include "core/mail/outgoing/signatures_store.hpp"

namespace vrk::jobs {

Result<std::vector<mail::Signature>> signatures_job(store::Store& store) { return mail::list_signatures(store); }

Result<std::vector<mail::DraftRow>> drafts_job(store::Store& store) { return mail::list_drafts(store); }

Result<std::vector<mail::ScheduledLetter>> scheduled_job(store::Store& store, std::int64_t now) {
    return mail::scheduled_list(store, now);
}

// Changes the store, unlike the listings around it: the returned letters are already marked as
// being sent, so it must not be called just to look.
Result<std::vector<mail::ScheduledLetter>> claim_due_job(store::Store& store, std::int64_t now) {
    return mail::claim_scheduled(store, now);
}

Result<std::vector<mail::SharedBoxListing>> shared_boxes_job(store::Store& store,
                                                             const std::optional<std::string>& account_id) {
    return mail::shared_boxes(store, account_id);
}

// The id is a required string here, so a caller cannot widen the work to all accounts by leaving
// it out, as shared_boxes_job allows.
Result<std::vector<mail::SharedBoxListing>> account_shared_boxes_job(store::Store& store,
                                                                     const std::string& account_id) {
    return mail::shared_boxes(store, account_id);
}

Result<std::vector<mail::PendingOutgoing>> pending_outgoing_job(store::Store& store) {
    return mail::list_pending_outgoing(store);
}

}  // namespace vrk::jobs
