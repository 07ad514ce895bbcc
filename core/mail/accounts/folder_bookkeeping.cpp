/*
 * Each call here is a short piece of SQL over the mailboxes and messages tables, run under a store
 * lock that the function takes itself. The sign of a letter's uid carries most of the logic: above
 * zero it is known on the server, zero or below it exists in the store alone. The synchronisation
 * functions compare stored rows with UID sets given by the caller, while the move functions work
 * on letter ids and the pending mark. Functions that build on other locking functions call them
 * without holding a lock of their own.
 */
#include "core/mail/accounts/folder_bookkeeping.hpp"

#include <algorithm>

#include "core/mail/letters/list_indexes.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {

Result<MailboxCursor> set_mailbox_role(store::Store& store, std::string_view account_id,
                                       std::string_view folder, std::string_view role) {
    // ensure_mailbox locks and unlocks by itself, so it has to finish before the lock below is
    // taken. The cursor stays true after the UPDATE, which touches only the role.
    VRK_TRY_ASSIGN(MailboxCursor cursor, ensure_mailbox(store, account_id, folder));
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE mailboxes SET role = ?2 WHERE id = ?1", {cursor.id, role}));
    return cursor;
}

Result<std::vector<std::int64_t>> local_only_message_ids(store::Store& store,
                                                         std::int64_t mailbox_id) {
    auto conn = store.lock();
    return conn->query_rows(kLocalOnlyMessageIdsSql, {mailbox_id}, message_id_from_row);
}

Status reset_mailbox(store::Store& store, std::int64_t mailbox_id, std::uint32_t uid_validity) {
    auto conn = store.lock();
    // Letters go first, the cursor second. In the other order a failure in between would leave
    // letters with UIDs of the old numbering under the new UIDVALIDITY, and nothing would show
    // that they are stale.
    VRK_TRY(conn->execute("DELETE FROM messages WHERE mailbox_id = ?1", {mailbox_id}));
    // With last_uid back at 0 the row has the same starting point as a newly registered folder, so
    // no UID counts as already taken.
    VRK_TRY(conn->execute("UPDATE mailboxes SET uid_validity = ?2, last_uid = 0 WHERE id = ?1",
                          {mailbox_id, uid_validity}));
    return {};
}

Result<std::uint64_t> delete_vanished_messages(
    store::Store& store, std::int64_t mailbox_id,
    const std::unordered_set<std::uint32_t>& server_uids) {
    // Only ids are carried from the read to the deletes. The inner scope gives the lock back
    // before it is taken again for the transaction.
    std::vector<std::int64_t> vanished;
    {
        auto conn = store.lock();
        vanished = vanished_letters(*conn, mailbox_id, server_uids);
    }
    // Other requests may run between the read and the deletes; a letter they
    // removed meanwhile is simply not found.
    auto conn = store.lock();
    // Commit comes after the whole loop, so a failing delete leaves the function before any of the
    // deletes is committed.
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    for (std::int64_t id : vanished)
        VRK_TRY(conn->execute("DELETE FROM messages WHERE id = ?1", {id}));
    VRK_TRY(tx.commit());
    // This is the length of the list, not a sum of deleted rows: with 3 letters found and 1 of
    // them removed by another request meanwhile, the answer is still 3.
    return static_cast<std::uint64_t>(vanished.size());
}

Result<std::uint64_t> sync_seen_flags(store::Store& store, std::int64_t mailbox_id,
                                      const std::unordered_set<std::uint32_t>& seen_uids) {
    // Holds the marks as they stood at the read. The comparison below uses this copy, not the rows
    // as they are when the second lock is taken.
    std::vector<SeenFlag> stored;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(stored, conn->query_rows(SeenFlag::kSql, {mailbox_id}, SeenFlag::from_row));
    }
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    std::uint64_t changed = 0;
    // Absence from the set means unread, so marks go both ways. With seen_uids {5}, a stored
    // unread letter 5 becomes seen, a stored seen letter 6 becomes unread, and an unread letter 7
    // is skipped without a write.
    for (const auto& letter : stored) {
        const bool seen_on_server = seen_uids.contains(letter.uid);
        if (seen_on_server == letter.seen) continue;
        VRK_TRY_ASSIGN(auto n, conn->execute("UPDATE messages SET seen = ?2 WHERE id = ?1",
                                             {letter.id, seen_on_server ? 1 : 0}));
        // Adds the rows really updated: a letter deleted since the read gives 0 and is not
        // counted.
        changed += n;
    }
    VRK_TRY(tx.commit());
    return changed;
}

Status set_remote_total(store::Store& store, std::int64_t mailbox_id, std::int64_t count) {
    auto conn = store.lock();
    // The count replaces the earlier one; nothing is added up here.
    VRK_TRY(
        conn->execute("UPDATE mailboxes SET remote_total = ?2 WHERE id = ?1", {mailbox_id, count}));
    return {};
}

Result<std::unordered_set<std::uint32_t>> mailbox_uids(store::Store& store,
                                                       std::int64_t mailbox_id) {
    auto conn = store.lock();
    // The filter matters for the type too: a letter moved only locally has minus its id as uid,
    // which has no place in a set of unsigned UIDs.
    VRK_TRY_ASSIGN(auto uids, conn->query_rows(
                                  "SELECT uid FROM messages WHERE mailbox_id = ?1 AND uid > 0",
                                  {mailbox_id}, [](const store::Row& row) { return row.u32(0); }));
    return std::unordered_set<std::uint32_t>(uids.begin(), uids.end());
}

Result<std::uint64_t> delete_local_messages(store::Store& store,
                                            const std::vector<std::int64_t>& letter_ids) {
    auto conn = store.lock();
    std::uint64_t deleted = 0;
    for (std::int64_t id : letter_ids) {
        // The uid test is part of the DELETE itself, so no letter can take its server UID between
        // a check and the delete. Of the ids 8 (uid -8) and 9 (uid 120) only 8 goes, and the
        // answer is 1.
        VRK_TRY_ASSIGN(auto n,
                       conn->execute("DELETE FROM messages WHERE id = ?1 AND uid <= 0", {id}));
        deleted += n;
    }
    return deleted;
}

Status set_pending_flags(store::Store& store, const std::vector<std::int64_t>& letter_ids,
                         std::optional<std::string_view> mark) {
    auto conn = store.lock();
    // One transaction keeps a group of letters together: either all of them carry the new mark or
    // none does.
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    for (std::int64_t id : letter_ids) {
        VRK_TRY(conn->execute("UPDATE messages SET pending = ?2 WHERE id = ?1", {id, mark}));
    }
    return tx.commit();
}

Result<std::vector<PendingOutgoing>> list_pending_outgoing(store::Store& store) {
    auto conn = store.lock();
    return conn->query_rows(PendingOutgoing::kSql, {}, PendingOutgoing::from_row);
}

Status apply_moves(store::Store& store, std::string_view role, std::string_view account_id,
                   const std::vector<std::int64_t>& letter_ids, bool purge) {
    // move_message_local drops a letter when the account has no folder of the role, so without
    // this step archiving could delete mail from the store. A purge needs no target folder, and
    // other roles get none created.
    if (!purge && role == "archive") {
        VRK_TRY_ASSIGN(auto roles, mailbox_roles(store, account_id));
        // set_mailbox_role also covers a folder already named "Archive" under another role: its
        // row is kept and its role is overwritten.
        if (std::find(roles.begin(), roles.end(), "archive") == roles.end())
            VRK_TRY(set_mailbox_role(store, account_id, "Archive", "archive"));
    }
    // Both calls take the store lock for one letter at a time, so other requests can run between
    // letters and no lock may be held here.
    for (std::int64_t id : letter_ids) {
        if (purge)
            VRK_TRY(delete_message(store, id));
        else
            VRK_TRY(move_message_local(store, id, role));
    }
    return {};
}

Status delete_message(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    // Unlike delete_local_messages this ignores the uid, so letters known on the server lose their
    // row as well.
    VRK_TRY(conn->execute("DELETE FROM messages WHERE id = ?1", {letter_id}));
    return {};
}

Result<std::vector<std::string>> mailbox_roles(store::Store& store, std::string_view account_id) {
    auto conn = store.lock();
    // DISTINCT folds several folders of one role into a single entry, which is enough for the
    // search in apply_moves.
    return store::collect_string_rows(
        *conn, "SELECT DISTINCT role FROM mailboxes WHERE account_id = ?1 ORDER BY role",
        {account_id});
}

Result<std::vector<FolderCount>> folder_counts(store::Store& store, std::string_view account_id) {
    auto conn = store.lock();
    list_indexes_ready(store, *conn);  // without them the same counts, letter by letter
    return conn->query_rows(FolderCount::kSql, {account_id}, FolderCount::from_row);
}

Result<std::uint64_t> purge_trash_mail(store::Store& store,
                                       std::optional<std::string_view> account_id) {
    // A single DELETE covers both groups, so they go together or not at all. When account_id is
    // empty, ?1 is NULL and both account tests hold for every row; otherwise each group is limited
    // to that account.
    auto conn = store.lock();
    // Shared mailboxes' folders never carry the role "trash", and a letter of
    // theirs marked "trash" waits for its own folder's move: both stay.
    return conn->execute(
        "DELETE FROM messages WHERE mailbox_id IN (SELECT id FROM mailboxes WHERE role = 'trash' "
        "AND (?1 IS NULL OR "
        "account_id = ?1)) OR (pending = 'trash' AND (?1 IS NULL OR account_id = ?1) AND "
        "mailbox_id IN (SELECT id "
        "FROM mailboxes WHERE role NOT LIKE 'shared:%'))",
        {account_id});
}

}  // namespace vrk::mail
