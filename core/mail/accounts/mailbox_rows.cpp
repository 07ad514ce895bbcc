/*
 * Ties letters to folder rows by SQL, each function under one hold of the store lock. A folder is
 * found by account and name when it is registered, but by account and role when a letter moves. A
 * local move changes the letter's uid to a negative one, which folder bookkeeping then treats as
 * not on the server.
 */
#include "core/mail/accounts/mailbox_rows.hpp"

#include "core/store/store.hpp"

namespace vrk::mail {

Result<MailboxCursor> ensure_mailbox(store::Store& store, std::string_view account_id, std::string_view folder) {
    auto conn = store.lock();
    // New and existing folders take the same path: the insert does nothing for a known one, and
    // the SELECT reads whichever row is there.
    VRK_TRY(conn->execute("INSERT OR IGNORE INTO mailboxes (account_id, name) VALUES (?1, ?2)", {account_id, folder}));
    return conn->query_row("SELECT id, uid_validity, last_uid FROM mailboxes WHERE account_id = ?1 AND name = ?2",
                           {account_id, folder}, [](const store::Row& row) {
                               return MailboxCursor{row.integer(0), row.u32(1), row.u32(2)};
                           });
}

Result<LetterLocation> message_location(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    return conn->query_row(
        "SELECT m.account_id, b.name, m.uid FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE m.id = ?1",
        {letter_id}, [](const store::Row& row) { return LetterLocation{row.text(0), row.text(1), row.u32(2)}; });
}

Status move_message_local(store::Store& store, std::int64_t letter_id, std::string_view role) {
    // The lock is held from the lookup to the write, so the chosen folder cannot change in
    // between.
    auto conn = store.lock();
    // With several folders of the role, whichever row comes first is taken.
    VRK_TRY_ASSIGN(auto targets,
                   conn->query_rows("SELECT b2.id FROM messages m JOIN mailboxes b2 ON b2.account_id = m.account_id "
                                    "AND b2.role = ?2 WHERE m.id = ?1 LIMIT 1",
                                    {letter_id, role}, [](const store::Row& row) { return row.integer(0); }));
    if (!targets.empty()) {
        // Letter 42 gets uid -42. Keeping its old UID could clash with a letter that has that
        // number in the target folder.
        VRK_TRY(conn->execute("UPDATE messages SET mailbox_id = ?2, uid = -id, pending = NULL WHERE id = ?1",
                              {letter_id, targets.front()}));
    } else {
        // An unknown letter id also finds no target and comes here, where the DELETE matches
        // nothing.
        VRK_TRY(conn->execute("DELETE FROM messages WHERE id = ?1", {letter_id}));
    }
    return {};
}

}  // namespace vrk::mail
