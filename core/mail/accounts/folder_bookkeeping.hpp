// The store's side of keeping folders in step with the server: folder roles,
// UIDVALIDITY resets, vanished and local-only letters, read marks brought over,
// the marks of folder moves not yet done on the server, folder counts and the
// emptied trash. The IMAP work around these calls is the synchronisation's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/accounts/mailbox_rows.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// Registers the account's folder when new and gives it the role of this pass;
// answers its cursor as it was before (the two steps are not one transaction).
Result<MailboxCursor> set_mailbox_role(store::Store& store, std::string_view account_id,
                                       std::string_view folder, std::string_view role);

// The folder's letters not (yet) known under a UID on the server (uid ≤ 0).
Result<std::vector<std::int64_t>> local_only_message_ids(store::Store& store,
                                                         std::int64_t mailbox_id);

// Forgets every letter of the folder, local-only ones included, and stores the
// server's new UIDVALIDITY. Not one transaction: a reset whose UIDVALIDITY was
// not stored is simply done again by the next pass.
Status reset_mailbox(store::Store& store, std::int64_t mailbox_id, std::uint32_t uid_validity);

// Deletes the folder's letters with a UID that the server no longer lists
// (every such letter when the list is empty); local-only letters stay. Answers
// how many were found to delete.
Result<std::uint64_t> delete_vanished_messages(
    store::Store& store, std::int64_t mailbox_id,
    const std::unordered_set<std::uint32_t>& server_uids);

// Brings the server's read marks over: a letter with a UID is seen exactly
// when its UID is in `seen_uids`. Writes only the marks that differ; answers
// how many changed.
Result<std::uint64_t> sync_seen_flags(store::Store& store, std::int64_t mailbox_id,
                                      const std::unordered_set<std::uint32_t>& seen_uids);

Status set_remote_total(store::Store& store, std::int64_t mailbox_id, std::int64_t count);

// The UIDs of the folder's letters that are on the server (uid > 0).
Result<std::unordered_set<std::uint32_t>> mailbox_uids(store::Store& store,
                                                       std::int64_t mailbox_id);

// Deletes the listed letters that are still local-only; a letter that has
// meanwhile taken its server UID stays. No transaction: deletes before a
// failure stay done.
Result<std::uint64_t> delete_local_messages(store::Store& store,
                                            const std::vector<std::int64_t>& letter_ids);

// Sets (or, with no mark, clears) the move mark of the letters, in one transaction.
Status set_pending_flags(store::Store& store, const std::vector<std::int64_t>& letter_ids,
                         std::optional<std::string_view> mark);

// Every letter with a move mark, for the move executor.
Result<std::vector<PendingOutgoing>> list_pending_outgoing(store::Store& store);

// Records moves the server has carried out: with `purge` each letter's row
// goes; otherwise each letter moves into the account's folder of `role` as
// move_message_local does. For "archive" an account without such a folder
// first gets "Archive" with that role. Stops at the first failing letter; the
// letters before it keep their change.
Status apply_moves(store::Store& store, std::string_view role, std::string_view account_id,
                   const std::vector<std::int64_t>& letter_ids, bool purge);

// An unknown id is no error.
Status delete_message(store::Store& store, std::int64_t letter_id);

// The account's distinct folder roles, sorted.
Result<std::vector<std::string>> mailbox_roles(store::Store& store, std::string_view account_id);

// One row per folder of the account, inbox, sent and archive first; a marked
// letter counts under the folder of its mark, not its own.
Result<std::vector<FolderCount>> folder_counts(store::Store& store, std::string_view account_id);

// Deletes from the store the letters of the trash folders and the letters
// marked "trash" outside shared mailboxes, of one account or (none) of all.
// Answers the number deleted; the server side is the caller's.
Result<std::uint64_t> purge_trash_mail(store::Store& store,
                                       std::optional<std::string_view> account_id);

}  // namespace vrk::mail
