// What ties stored letters to the server's folders: a folder's row and where
// its synchronisation stopped, where a letter lives on the server, and moving
// a letter between folders in the store alone. Talking to the server is not here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// A folder's row and the point its synchronisation reached: the server's
// UIDVALIDITY and the highest UID taken so far (both 0 for a new folder).
struct MailboxCursor {
    std::int64_t id = 0;
    std::uint32_t uid_validity = 0;
    std::uint32_t last_uid = 0;
    bool operator==(const MailboxCursor&) const = default;
};

// Where a stored letter lives on the server.
struct LetterLocation {
    std::string account_id;
    std::string folder;
    std::uint32_t uid = 0;
    bool operator==(const LetterLocation&) const = default;
};

// Makes sure the account's folder has its row (an existing row, role and
// counters included, is left alone) and answers its cursor.
Result<MailboxCursor> ensure_mailbox(store::Store& store, std::string_view account_id,
                                     std::string_view folder);

// A letter that does not exist, or one moved in the store alone (negative
// UID), is a storage error.
Result<LetterLocation> message_location(store::Store& store, std::int64_t letter_id);

// Moves the letter into the account's folder of `role` in the store alone: it
// takes minus its own id as UID (unique within the folder, and marks it as not
// yet on the server) and loses its moving mark. When the account has no folder
// of that role the letter is dropped from the store.
Status move_message_local(store::Store& store, std::int64_t letter_id, std::string_view role);

}  // namespace vrk::mail
