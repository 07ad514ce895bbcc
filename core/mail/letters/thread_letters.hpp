// Reading a whole conversation: every letter of one account's thread, oldest
// first, opened in full. Trash, junk, shared mailboxes and letters being moved
// are left out.
#pragma once

#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// Takes the lock for the id list and again for each letter, never across the
// loads; a letter deleted in between fails the call with its NotFound.
Result<std::vector<MessageDetail>> thread_messages(store::Store& store, std::string_view account_id,
                                                   std::string_view thread_key);

}  // namespace vrk::mail
