/*
 * Each job here is a short chain of blocking calls on one store. The signature jobs change
 * something first and then read the whole list, so a failed change returns before any list is
 * read. The queue jobs are a pair: one stores a letter as text, the other parses that text back
 * into a letter.
 */
#include "app/store_jobs/writing_jobs.hpp"

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/mail/outgoing/signatures_store.hpp"
#include "core/mail/shared/sender_box.hpp"

namespace vrk::jobs {

Result<std::vector<mail::Signature>> save_signature_job(store::Store& store,
                                                        const mail::Signature& signature,
                                                        std::int64_t now) {
    VRK_TRY(mail::save_signature(store, signature, now));
    return mail::list_signatures(store);
}

Result<std::vector<mail::Signature>> delete_signature_job(store::Store& store, std::int64_t id,
                                                          std::int64_t now) {
    VRK_TRY(mail::delete_signature_to_trash(store, id, now));
    return mail::list_signatures(store);
}

Result<std::vector<mail::Signature>> default_signature_job(store::Store& store,
                                                           std::optional<std::int64_t> id) {
    // -1 names no signature, so none is left the default.
    VRK_TRY(mail::set_default_signature(store, id.value_or(-1)));
    return mail::list_signatures(store);
}

Result<std::int64_t> schedule_send_job(store::Store& store, const std::string& account_id,
                                       const mail::Outgoing& letter, std::int64_t send_at,
                                       std::int64_t now) {
    VRK_TRY_ASSIGN(auto account, mail::find_account(store, account_id));
    // The check needs the account loaded just above. A letter that fails either step returns here,
    // before anything is queued.
    VRK_TRY(mail::shared_box_for_sender(store, account, letter));
    return mail::schedule_letter(store, account_id, letter.serialize(), send_at, now);
}

Result<mail::Outgoing> cancel_scheduled_job(store::Store& store, std::int64_t id) {
    mail::Outgoing letter;
    // The callback fills `letter` by reference while the stored text is still in the queue.
    // Handing its parse error back is what keeps an unreadable letter from being removed.
    auto taken = mail::cancel_scheduled(store, id, [&letter](std::string_view payload) -> Status {
        VRK_TRY_ASSIGN(letter, mail::Outgoing::deserialize(payload));
        return {};
    });
    if (!taken) return std::move(taken).error();
    return letter;
}

}  // namespace vrk::jobs
