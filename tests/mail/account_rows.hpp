// Every table that keeps rows of a mailbox, with the insert of one row for the
// account ?1: what removing a mailbox must empty (all but tasks and meeting
// protocols, which stay with the user) and must leave to other mailboxes.
#pragma once

namespace vrk::test {

// Each table that keeps rows of an account, with the insert of a row for the
// account ?1 (none where the fixture makes it).
struct AccountRows {
    const char* table;
    const char* insert;
};

inline const AccountRows kAccountRows[] = {
    {"account_servers",
     "INSERT INTO account_servers (account_id, imap_host, imap_port, smtp_host, smtp_port) VALUES "
     "(?1, 'i', 1, 's', 2)"},
    {"shared_boxes",
     "INSERT INTO shared_boxes (account_id, address, added_at) VALUES (?1, 'box@corp.ru', 0)"},
    {"drafts", "INSERT INTO drafts (account_id, payload, updated_at) VALUES (?1, '{}', 0)"},
    {"event_files",
     "INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES "
     "(?1, 'e', 'f', 'n', "
     "'m', x'00', 0)"},
    {"events",
     "INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES (?1, 'e', '{}', 0, "
     "0, 'c')"},
    {"proposals",
     "INSERT INTO proposals (fingerprint, account_id, kind, quote, title, start, created_at) "
     "VALUES (?1 || 'fp', ?1, "
     "'meeting', '', '', 0, 0)"},
    {"scheduled",
     "INSERT INTO scheduled (account_id, payload, send_at, created_at) VALUES (?1, '{}', 0, 0)"},
    {"deleted_events", "INSERT INTO deleted_events (account_id, uid, at) VALUES (?1, 'e', 0)"},
    {"caldav_calendars",
     "INSERT INTO caldav_calendars (account_id, href, name) VALUES (?1, 'h', 'n')"},
    {"caldav", "INSERT INTO caldav (account_id, url, username) VALUES (?1, 'u', 'n')"},
    {"directory",
     "INSERT INTO directory (email, account_id, kind, updated_at) VALUES (?1 || '@d.ru', ?1, "
     "'person', 0)"},
    {"dossier_members", "INSERT INTO dossier_members (person_id, account_id) VALUES (1, ?1)"},
    {"trash",
     "INSERT INTO trash (kind, account_id, data, deleted_at) VALUES ('draft', ?1, '[]', 0)"},
    {"book", "INSERT INTO book (account_id, email) VALUES (?1, 'p@x.ru')"},
    {"book_links", "INSERT INTO book_links (account_id, kind) VALUES (?1, 'carddav')"},
    {"book_dossier", "INSERT INTO book_dossier (account_id, email) VALUES (?1, 'p@x.ru')"},
    {"mailboxes", nullptr},  // the fixture's inbox
    {"messages",
     "INSERT INTO messages (account_id, mailbox_id, uid, date) SELECT ?1, id, 1, 0 FROM mailboxes "
     "WHERE "
     "account_id = ?1"},
    {"tasks",
     "INSERT INTO tasks (account_id, kind, title, created_at) VALUES (?1, 'todo', 'Позвонить', 0)"},
    {"protocols",
     "INSERT INTO protocols (account_id, room_id, call_id, title, started_at, data, created_at, "
     "updated_at) VALUES "
     "(?1, 'r', ?1 || 'call', 't', 0, '{}', 0, 0)"},
};

}  // namespace vrk::test
