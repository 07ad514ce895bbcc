/*
 * Forwards reading requests to the store's mail operations and to the reply queue, and hands back
 * their results or errors as they come. Most functions are a single call; the letter list also
 * fills in a default page, search passes a fixed limit, and the important letters are filtered by
 * account after the queue is read. Nothing is kept between calls, so they may run in any order.
 */
#include "app/letters/reading_jobs.hpp"

#include <algorithm>

#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/letter_lookups.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/mail/letters/thread_letters.hpp"
#include "core/persons/reply_queue.hpp"

namespace vrk::letters {

Result<std::vector<mail::AccountSummary>> accounts_job(store::Store& store) { return mail::list_accounts(store); }

Result<std::vector<std::string>> folder_roles_job(store::Store& store, const std::string& account_id) {
    return mail::mailbox_roles(store, account_id);
}

Result<std::vector<mail::FolderCount>> folder_counts_job(store::Store& store, const std::string& account_id) {
    return mail::folder_counts(store, account_id);
}

Result<std::vector<mail::MessageSummary>> messages_job(store::Store& store, const std::optional<std::string>& account_id,
                                                       std::optional<std::int64_t> limit,
                                                       std::optional<std::int64_t> offset) {
    // The defaults replace only absent values: a limit of 0 given by the caller is passed on as 0,
    // not turned into kLetterPage.
    return mail::list_messages(store, account_id, limit.value_or(kLetterPage), offset.value_or(0));
}

Result<mail::MessagePage> query_job(store::Store& store, const mail::MessageQuery& query) {
    return mail::query_messages(store, query);
}

Result<std::vector<mail::MessageSummary>> search_job(store::Store& store, const std::string& query) {
    return mail::search_messages(store, query, kSearchLimit);
}

Result<mail::MessageDetail> message_job(store::Store& store, std::int64_t id) { return mail::message_detail(store, id); }

Result<std::optional<std::int64_t>> message_by_mid_job(store::Store& store, const std::string& mid) {
    return mail::message_by_message_id(store, mid);
}

Result<std::vector<mail::MessageDetail>> thread_job(store::Store& store, const std::string& account_id,
                                                    const std::string& key) {
    return mail::thread_messages(store, account_id, key);
}

Result<std::vector<std::int64_t>> important_ids_job(store::Store& store, std::int64_t days,
                                                    const std::optional<std::vector<std::string>>& accounts) {
    // A failed queue read returns its error here, so an empty list of ids means that nothing
    // matched.
    VRK_TRY_ASSIGN(auto queue, persons::reply_queue(store, days, kImportantScore));
    // An absent list and an empty one both mean no filter. With accounts {"a"} and a queue of
    // letters 7 (a), 3 (b), 9 (a), the answer is 7, 9.
    const bool every_account = !accounts || accounts->empty();
    std::vector<std::int64_t> ids;
    for (const auto& item : queue)
        if (every_account || std::ranges::find(*accounts, item.summary.account_id) != accounts->end())
            ids.push_back(item.summary.id);
    return ids;
}

}  // namespace vrk::letters
