/*
 * Opens a conversation in two passes: one query lists the ids of its letters, then message_detail
 * loads them one by one in that order.
 */
#include "core/mail/letters/thread_letters.hpp"

#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {

Result<std::vector<MessageDetail>> thread_messages(store::Store& store, std::string_view account_id,
                                                   std::string_view thread_key) {
    std::vector<std::int64_t> ids;
    {
        // The block ends the lock before the loop, as message_detail locks the store itself.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(ids, conn->query_rows(kThreadMessageIdsSql, {account_id, thread_key}, message_id_from_row));
    }
    std::vector<MessageDetail> letters;
    letters.reserve(ids.size());
    // No ids gives an empty list, not an error; one failed load discards the letters already read.
    for (auto id : ids) {
        VRK_TRY_ASSIGN(MessageDetail letter, message_detail(store, id));
        letters.push_back(std::move(letter));
    }
    return letters;
}

}  // namespace vrk::mail
