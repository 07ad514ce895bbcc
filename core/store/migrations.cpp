// The schema migrations of the main store. Each text creates tables in the shape they had
// at that version and later texts extend them with ALTER TABLE, so that a file stopped at
// any version upgrades to the same schema as a new one. Shipped texts are never edited.
#include "core/store/migrations.hpp"

#include <iterator>

namespace vrk::store {
namespace {

// Position carries the version: the text at index n - 1 is migration n, so a new text goes at the
// end and may rely on what the earlier ones left. Migration 57, for example, alters
// task_sync_entries from 53 and obj_sync_entries from 56. From 53 on, triggers raise local_seq
// while their guard table's enabled is 0, so a later text that updates watched columns of tasks or
// proposals marks those rows as local changes, just as a user's edit would. Trigger bodies contain
// semicolons of their own, so a text cannot be split into statements at each semicolon.
constexpr std::string_view kMigrations[] = {
    // 1
    R"sql(
CREATE TABLE accounts (
    id TEXT PRIMARY KEY,
    provider TEXT NOT NULL,
    email TEXT NOT NULL,
    label TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE mailboxes (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    uid_validity INTEGER NOT NULL DEFAULT 0,
    last_uid INTEGER NOT NULL DEFAULT 0,
    UNIQUE (account_id, name)
);
CREATE TABLE messages (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    mailbox_id INTEGER NOT NULL REFERENCES mailboxes(id) ON DELETE CASCADE,
    uid INTEGER NOT NULL,
    message_id TEXT,
    from_name TEXT NOT NULL DEFAULT '',
    from_addr TEXT NOT NULL DEFAULT '',
    to_addrs TEXT NOT NULL DEFAULT '',
    subject TEXT NOT NULL DEFAULT '',
    date INTEGER NOT NULL,
    snippet TEXT NOT NULL DEFAULT '',
    body_text TEXT NOT NULL DEFAULT '',
    attachments TEXT NOT NULL DEFAULT '[]',
    seen INTEGER NOT NULL DEFAULT 0,
    UNIQUE (mailbox_id, uid)
);
CREATE INDEX messages_by_date ON messages (account_id, date DESC);
CREATE INDEX messages_by_sender ON messages (from_addr, date DESC);
-- The first full-text form, over three columns; migration 3 replaces it.
CREATE VIRTUAL TABLE messages_fts USING fts5(
    subject, body_text, from_name,
    content = 'messages', content_rowid = 'id',
    tokenize = 'unicode61 remove_diacritics 2'
);
CREATE TRIGGER messages_ai AFTER INSERT ON messages BEGIN
    INSERT INTO messages_fts (rowid, subject, body_text, from_name)
    VALUES (new.id, new.subject, new.body_text, new.from_name);
END;
CREATE TRIGGER messages_ad AFTER DELETE ON messages BEGIN
    INSERT INTO messages_fts (messages_fts, rowid, subject, body_text, from_name)
    VALUES ('delete', old.id, old.subject, old.body_text, old.from_name);
END;
CREATE TABLE requisites (
    id INTEGER PRIMARY KEY,
    counterparty TEXT NOT NULL,
    inn TEXT,
    bik TEXT NOT NULL,
    account TEXT NOT NULL,
    first_message INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
    last_message INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    seen_count INTEGER NOT NULL DEFAULT 1,
    UNIQUE (counterparty, bik, account)
);
CREATE TABLE alerts (
    id INTEGER PRIMARY KEY,
    message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    payload TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX alerts_by_message ON alerts (message_id);
)sql",

    // 2
    R"sql(
ALTER TABLE accounts ADD COLUMN last_sync_at INTEGER;
ALTER TABLE accounts ADD COLUMN last_error TEXT;
ALTER TABLE mailboxes ADD COLUMN remote_total INTEGER NOT NULL DEFAULT 0;
)sql",

    // 3
    R"sql(
ALTER TABLE messages ADD COLUMN body_html TEXT;
ALTER TABLE messages ADD COLUMN full_loaded INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN size INTEGER NOT NULL DEFAULT 0;
DROP TRIGGER messages_ai;
DROP TRIGGER messages_ad;
DROP TABLE messages_fts;
-- Senders, recipients and attachment names become searchable too.
CREATE VIRTUAL TABLE messages_fts USING fts5(
    subject, body_text, from_name, from_addr, to_addrs, attachments,
    content = 'messages', content_rowid = 'id',
    tokenize = 'unicode61 remove_diacritics 2'
);
-- A 'delete' row must carry exactly the values that were indexed, hence all six old values.
CREATE TRIGGER messages_ai AFTER INSERT ON messages BEGIN
    INSERT INTO messages_fts (rowid, subject, body_text, from_name, from_addr, to_addrs,
                              attachments)
    VALUES (new.id, new.subject, new.body_text, new.from_name, new.from_addr, new.to_addrs,
            new.attachments);
END;
CREATE TRIGGER messages_ad AFTER DELETE ON messages BEGIN
    INSERT INTO messages_fts (messages_fts, rowid, subject, body_text, from_name, from_addr,
                              to_addrs, attachments)
    VALUES ('delete', old.id, old.subject, old.body_text, old.from_name, old.from_addr,
            old.to_addrs, old.attachments);
END;
CREATE TRIGGER messages_au AFTER UPDATE OF subject, body_text, attachments ON messages BEGIN
    INSERT INTO messages_fts (messages_fts, rowid, subject, body_text, from_name, from_addr,
                              to_addrs, attachments)
    VALUES ('delete', old.id, old.subject, old.body_text, old.from_name, old.from_addr,
            old.to_addrs, old.attachments);
    INSERT INTO messages_fts (rowid, subject, body_text, from_name, from_addr, to_addrs,
                              attachments)
    VALUES (new.id, new.subject, new.body_text, new.from_name, new.from_addr, new.to_addrs,
            new.attachments);
END;
-- The new index must also cover the letters already stored.
INSERT INTO messages_fts (messages_fts) VALUES ('rebuild');
)sql",

    // 4
    R"sql(
ALTER TABLE messages ADD COLUMN thread_key TEXT;
ALTER TABLE messages ADD COLUMN cc_addrs TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN refs TEXT NOT NULL DEFAULT '';
CREATE INDEX messages_by_thread ON messages (account_id, thread_key, date);
CREATE INDEX messages_by_msgid ON messages (message_id);
ALTER TABLE mailboxes ADD COLUMN role TEXT NOT NULL DEFAULT 'inbox';
)sql",

    // 5
    R"sql(
CREATE TABLE summaries (
    key TEXT PRIMARY KEY,
    text TEXT NOT NULL,
    model TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
)sql",

    // 6
    R"sql(
ALTER TABLE accounts ADD COLUMN sender_name TEXT NOT NULL DEFAULT '';
CREATE TABLE signatures (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    html TEXT NOT NULL,
    text TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    updated_at INTEGER NOT NULL
);
)sql",

    // 7
    R"sql(
CREATE TABLE contacts (
    email TEXT PRIMARY KEY,
    name TEXT NOT NULL DEFAULT '',
    received INTEGER NOT NULL DEFAULT 0,
    sent INTEGER NOT NULL DEFAULT 0,
    copied INTEGER NOT NULL DEFAULT 0,
    last_at INTEGER NOT NULL DEFAULT 0,
    title TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    org TEXT NOT NULL DEFAULT ''
);
)sql",

    // 8
    R"sql(
ALTER TABLE messages ADD COLUMN pending TEXT;
CREATE TABLE drafts (
    id INTEGER PRIMARY KEY,
    account_id TEXT,
    mode TEXT NOT NULL DEFAULT 'new',
    source_id INTEGER,
    payload TEXT NOT NULL,
    subject TEXT NOT NULL DEFAULT '',
    recipients TEXT NOT NULL DEFAULT '',
    updated_at INTEGER NOT NULL
);
)sql",

    // 9
    R"sql(
ALTER TABLE messages ADD COLUMN ics TEXT;
CREATE TABLE events (
    account_id TEXT NOT NULL,
    uid TEXT NOT NULL,
    data TEXT NOT NULL,
    start INTEGER NOT NULL,
    end_at INTEGER NOT NULL,
    status TEXT NOT NULL,
    sequence INTEGER NOT NULL DEFAULT 0,
    message_id INTEGER,
    response TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (account_id, uid)
);
CREATE INDEX events_by_time ON events (start);
)sql",

    // 10
    R"sql(
-- Thread keys are computed anew by the store's opening.
UPDATE messages SET thread_key = NULL;
)sql",

    // 11
    R"sql(
CREATE TABLE proposals (
    id INTEGER PRIMARY KEY,
    fingerprint TEXT NOT NULL UNIQUE,
    account_id TEXT NOT NULL,
    message_id INTEGER,
    kind TEXT NOT NULL,
    quote TEXT NOT NULL,
    title TEXT NOT NULL,
    start INTEGER NOT NULL,
    has_time INTEGER NOT NULL DEFAULT 0,
    who TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL DEFAULT 'parse',
    status TEXT NOT NULL DEFAULT 'new',
    created_at INTEGER NOT NULL
);
CREATE TABLE tasks (
    id INTEGER PRIMARY KEY,
    account_id TEXT,
    kind TEXT NOT NULL,
    title TEXT NOT NULL,
    due INTEGER,
    who TEXT NOT NULL DEFAULT '',
    message_id INTEGER,
    quote TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'open',
    created_at INTEGER NOT NULL,
    done_at INTEGER
);
)sql",

    // 12
    R"sql(
DELETE FROM proposals WHERE status = 'new';
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE analyzed (
    message_id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL
);
ALTER TABLE tasks ADD COLUMN position REAL NOT NULL DEFAULT 0;
ALTER TABLE tasks ADD COLUMN remind_at INTEGER;
ALTER TABLE tasks ADD COLUMN notified INTEGER NOT NULL DEFAULT 0;
ALTER TABLE events ADD COLUMN notified INTEGER NOT NULL DEFAULT 0;
)sql",

    // 13
    R"sql(
DELETE FROM proposals WHERE status = 'new' AND source = 'parse';
)sql",

    // 14
    R"sql(
ALTER TABLE events ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
)sql",

    // 15
    R"sql(
-- Every letter is analysed again.
DELETE FROM analyzed;
)sql",

    // 16
    R"sql(
ALTER TABLE tasks ADD COLUMN who_email TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN notified_at INTEGER;
)sql",

    // 17
    R"sql(
ALTER TABLE tasks ADD COLUMN remind_me INTEGER NOT NULL DEFAULT 1;
ALTER TABLE tasks ADD COLUMN remind_them INTEGER NOT NULL DEFAULT 0;
)sql",

    // 18
    R"sql(
CREATE TABLE embeddings (
    message_id INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
    vec BLOB NOT NULL
);
)sql",

    // 19
    R"sql(
CREATE TABLE scheduled (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL,
    payload TEXT NOT NULL,
    send_at INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    error TEXT,
    created_at INTEGER NOT NULL,
    sent_at INTEGER
);
)sql",

    // 20
    R"sql(
ALTER TABLE proposals ADD COLUMN dated INTEGER NOT NULL DEFAULT 1;
)sql",

    // 21
    R"sql(
DELETE FROM analyzed;
)sql",

    // 22
    R"sql(
DELETE FROM analyzed;
)sql",

    // 23
    R"sql(
DELETE FROM analyzed;
UPDATE proposals SET status = 'expired' WHERE status = 'new' AND source = 'model' AND quote LIKE 'Чтобы оставить комментарий к задаче%';
)sql",

    // 24
    R"sql(
UPDATE proposals SET status = 'expired' WHERE status = 'new' AND source = 'model';
DELETE FROM analyzed;
)sql",

    // 25
    R"sql(
DELETE FROM analyzed;
)sql",

    // 26
    R"sql(
CREATE TABLE persons (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT '',
    org TEXT NOT NULL DEFAULT '',
    role TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    tags TEXT NOT NULL DEFAULT '',
    fields TEXT NOT NULL DEFAULT '{}',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE person_emails (
    email TEXT PRIMARY KEY,
    person_id INTEGER NOT NULL REFERENCES persons(id) ON DELETE CASCADE
);
CREATE INDEX person_emails_by_person ON person_emails (person_id);
)sql",

    // 27
    R"sql(
ALTER TABLE persons ADD COLUMN primary_email TEXT NOT NULL DEFAULT '';
-- Roles and organisations that were picked up from letter headers or addresses are cleared.
-- SQLite's lower() and LIKE fold only ASCII letters; the conditions stay as they are.
UPDATE persons SET role = '' WHERE length(role) > 40 OR role LIKE '%:%' OR role LIKE '%@%' OR role LIKE '%http%'
OR lower(role) LIKE '%тема%' OR lower(role) LIKE '%from%' OR lower(role) LIKE '%sent%' OR lower(role) LIKE '%кому%';
UPDATE persons SET org = '' WHERE org LIKE '%@%' OR (org LIKE '%.%' AND org NOT LIKE '% %');
)sql",

    // 28
    R"sql(
DELETE FROM analyzed;
)sql",

    // 29
    R"sql(
CREATE TABLE caldav (
    account_id TEXT PRIMARY KEY,
    url TEXT NOT NULL,
    username TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    last_sync INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT ''
);
CREATE TABLE caldav_calendars (
    account_id TEXT NOT NULL,
    href TEXT NOT NULL,
    name TEXT NOT NULL,
    color TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 1,
    is_default INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, href)
);
ALTER TABLE events ADD COLUMN href TEXT;
ALTER TABLE events ADD COLUMN etag TEXT;
ALTER TABLE events ADD COLUMN calendar TEXT;
)sql",

    // 30
    R"sql(
ALTER TABLE events ADD COLUMN snooze_until INTEGER NOT NULL DEFAULT 0;
)sql",

    // 31
    R"sql(
CREATE TABLE deleted_events (
    account_id TEXT NOT NULL,
    uid TEXT NOT NULL,
    href TEXT,
    etag TEXT,
    at INTEGER NOT NULL,
    server_pending INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, uid)
);
)sql",

    // 32
    R"sql(
CREATE TABLE protocols (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL,
    room_id TEXT NOT NULL,
    call_id TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'draft',
    data TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX protocols_status ON protocols (status, updated_at);
)sql",

    // 33
    R"sql(
ALTER TABLE deleted_events ADD COLUMN start INTEGER NOT NULL DEFAULT 0;
-- Recent deletions of our own events (made by the user or from proposals) still have
-- to reach the server.
UPDATE deleted_events SET server_pending = 1
WHERE at > CAST(strftime('%s','now') AS INTEGER) - 120 * 86400
AND (uid LIKE 'vorna-%' OR uid LIKE 'proposal-%');
)sql",

    // 34
    R"sql(
CREATE TABLE account_servers (
    account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    imap_host TEXT NOT NULL,
    imap_port INTEGER NOT NULL,
    smtp_host TEXT NOT NULL,
    smtp_port INTEGER NOT NULL,
    caldav TEXT NOT NULL DEFAULT ''
);
)sql",

    // 35
    R"sql(
CREATE TABLE shared_boxes (
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    address TEXT NOT NULL,
    notify INTEGER NOT NULL DEFAULT 0,
    added_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, address)
);
)sql",

    // 36
    R"sql(
ALTER TABLE shared_boxes ADD COLUMN name TEXT NOT NULL DEFAULT '';
ALTER TABLE shared_boxes ADD COLUMN remote TEXT NOT NULL DEFAULT '';
)sql",

    // 37
    R"sql(
ALTER TABLE shared_boxes ADD COLUMN icon TEXT NOT NULL DEFAULT '';
ALTER TABLE shared_boxes ADD COLUMN color TEXT NOT NULL DEFAULT '';
)sql",

    // 38
    R"sql(
ALTER TABLE messages ADD COLUMN class TEXT NOT NULL DEFAULT '';
CREATE INDEX messages_class ON messages (class);
)sql",

    // 39
    R"sql(
CREATE TABLE directory (
    email TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    dept TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    primary_email TEXT NOT NULL DEFAULT '',
    updated_at INTEGER NOT NULL
);
)sql",

    // 40
    R"sql(
ALTER TABLE persons ADD COLUMN curated INTEGER NOT NULL DEFAULT 0;
UPDATE persons SET curated = 1 WHERE notes != '' OR tags != '' OR category NOT IN ('', 'сервис') OR fields NOT IN ('{}', '')
OR (SELECT COUNT(*) FROM person_emails pe WHERE pe.person_id = persons.id) > 1;
CREATE TABLE person_hidden (
    email TEXT PRIMARY KEY,
    at INTEGER NOT NULL
);
)sql",

    // 41
    R"sql(
CREATE TABLE dossier_members (
    person_id INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (person_id, account_id)
);
-- The marks of migration 40 are all withdrawn.
UPDATE persons SET curated = 0;
ALTER TABLE directory ADD COLUMN groups TEXT NOT NULL DEFAULT '[]';
ALTER TABLE directory ADD COLUMN extra TEXT NOT NULL DEFAULT '{}';
)sql",

    // 42
    R"sql(
ALTER TABLE tasks ADD COLUMN source TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN source_ref TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN source_title TEXT NOT NULL DEFAULT '';
ALTER TABLE proposals ADD COLUMN origin_ref TEXT NOT NULL DEFAULT '';
ALTER TABLE proposals ADD COLUMN origin_title TEXT NOT NULL DEFAULT '';
UPDATE tasks SET source = 'mail' WHERE message_id IS NOT NULL;
-- A task without a letter quoting meeting minutes is a meeting task; its title is the text
-- after the 18 characters 'Протокол встречи «' up to the next '»'.
UPDATE tasks SET source = 'meeting', source_title = substr(quote, 19, instr(substr(quote, 19), '»') - 1)
WHERE message_id IS NULL AND quote LIKE 'Протокол встречи «%»%';
UPDATE tasks SET source = 'manual' WHERE source = '';
UPDATE proposals SET origin_title = substr(quote, 19, instr(substr(quote, 19), '»') - 1)
WHERE source = 'protocol' AND quote LIKE 'Протокол встречи «%»%';
-- The reference is the part of the fingerprint between 'proto:' and the next ':'.
UPDATE proposals SET origin_ref = substr(fingerprint, 7, instr(substr(fingerprint, 7), ':') - 1)
WHERE source = 'protocol' AND fingerprint LIKE 'proto:%:%';
)sql",

    // 43
    R"sql(
CREATE TABLE trash (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    detail TEXT NOT NULL DEFAULT '',
    account_id TEXT NOT NULL DEFAULT '',
    data TEXT NOT NULL,
    deleted_at INTEGER NOT NULL
);
ALTER TABLE events ADD COLUMN mute_start INTEGER NOT NULL DEFAULT 0;
)sql",

    // 44
    R"sql(
CREATE TABLE book (
    account_id TEXT NOT NULL,
    email TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    org TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (account_id, email)
);
CREATE TABLE book_links (
    account_id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    url TEXT NOT NULL DEFAULT '',
    username TEXT NOT NULL DEFAULT '',
    last_sync INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT '',
    count INTEGER NOT NULL DEFAULT 0
);
)sql",

    // 45
    R"sql(
ALTER TABLE book_links ADD COLUMN to_dossier INTEGER NOT NULL DEFAULT -1;
CREATE TABLE book_dossier (
    account_id TEXT NOT NULL,
    email TEXT NOT NULL,
    added INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, email)
);
)sql",

    // 46
    R"sql(
CREATE TABLE person_links (
    kind TEXT NOT NULL,
    key TEXT NOT NULL,
    person_id INTEGER NOT NULL REFERENCES persons(id) ON DELETE CASCADE,
    title TEXT NOT NULL DEFAULT '',
    how TEXT NOT NULL DEFAULT 'manual',
    confirmed INTEGER NOT NULL DEFAULT 1,
    at INTEGER NOT NULL,
    PRIMARY KEY (kind, key)
);
CREATE INDEX person_links_by_person ON person_links (person_id);
CREATE TABLE person_link_declined (
    kind TEXT NOT NULL,
    key TEXT NOT NULL,
    person_id INTEGER NOT NULL,
    PRIMARY KEY (kind, key, person_id)
);
)sql",

    // 47
    R"sql(
ALTER TABLE proposals ADD COLUMN origin_msg TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN source_msg TEXT NOT NULL DEFAULT '';
)sql",

    // 48
    R"sql(
ALTER TABLE events ADD COLUMN orphan INTEGER NOT NULL DEFAULT 0;
)sql",

    // 49
    R"sql(
CREATE TABLE risks (
    key TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    level INTEGER NOT NULL,
    peak INTEGER NOT NULL,
    who TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    status_at INTEGER NOT NULL,
    until INTEGER,
    resolved_at INTEGER,
    how TEXT NOT NULL DEFAULT ''
);
CREATE INDEX risks_status ON risks (status);
CREATE TABLE risk_events (
    id INTEGER PRIMARY KEY,
    key TEXT NOT NULL,
    at INTEGER NOT NULL,
    event TEXT NOT NULL,
    points INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX risk_events_at ON risk_events (at);
)sql",

    // 50
    R"sql(
CREATE TABLE person_rules (
    person_id INTEGER PRIMARY KEY REFERENCES persons(id) ON DELETE CASCADE,
    notify_new INTEGER NOT NULL DEFAULT 1,
    reply_hours INTEGER NOT NULL DEFAULT 2,
    channels TEXT NOT NULL DEFAULT 'tg,chat',
    updated_at INTEGER NOT NULL
);
CREATE TABLE vip_nudges (
    message_id INTEGER PRIMARY KEY,
    new_at INTEGER,
    remind_at INTEGER,
    reminds INTEGER NOT NULL DEFAULT 0
);
)sql",

    // 51
    R"sql(
ALTER TABLE vip_nudges ADD COLUMN ask TEXT;
)sql",

    // 52
    R"sql(
CREATE TABLE event_files (
    account_id TEXT NOT NULL,
    uid TEXT NOT NULL,
    file_id TEXT NOT NULL,
    name TEXT NOT NULL,
    mime TEXT NOT NULL,
    bytes BLOB NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, uid, file_id)
);
CREATE INDEX event_files_by_event ON event_files (account_id, uid);
)sql",

    // 53
    R"sql(
CREATE TABLE task_sync_guard (enabled INTEGER NOT NULL DEFAULT 0);
INSERT INTO task_sync_guard (enabled) VALUES (0);
CREATE TABLE task_sync_entries (
    sync_id TEXT PRIMARY KEY,
    task_id INTEGER UNIQUE,
    revision INTEGER NOT NULL DEFAULT 0,
    local_seq INTEGER NOT NULL DEFAULT 0,
    ack_seq INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0
);
-- Only local tasks (no account, letter or reference, made by hand or by the assistant)
-- are synchronised at first.
INSERT INTO task_sync_entries(sync_id,task_id,local_seq)
SELECT 't-' || lower(hex(randomblob(16))),id,1 FROM tasks
WHERE account_id IS NULL AND message_id IS NULL AND source_ref='' AND source_msg='' AND source IN ('manual','assistant');
-- The first form of the task triggers; migration 55 replaces all but task_sync_delete.
CREATE TRIGGER task_sync_insert AFTER INSERT ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0
    AND NEW.account_id IS NULL AND NEW.message_id IS NULL
    AND NEW.source_ref='' AND NEW.source_msg='' AND NEW.source IN ('manual','assistant')
BEGIN
    INSERT INTO task_sync_entries(sync_id,task_id,local_seq)
    VALUES ('t-' || lower(hex(randomblob(16))),NEW.id,1);
END;
CREATE TRIGGER task_sync_change
AFTER UPDATE OF kind, title, due, who, status, done_at, remind_at, position, who_email, remind_me,
    remind_them, source ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0
    AND NEW.account_id IS NULL AND NEW.message_id IS NULL
    AND NEW.source_ref='' AND NEW.source_msg='' AND NEW.source IN ('manual','assistant')
BEGIN
    UPDATE task_sync_entries SET local_seq=local_seq+1,deleted=0 WHERE task_id=NEW.id;
END;
CREATE TRIGGER task_sync_move_out
AFTER UPDATE OF account_id, message_id, source_ref, source_msg, source ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0
    AND (OLD.account_id IS NULL AND OLD.message_id IS NULL
         AND OLD.source_ref='' AND OLD.source_msg='' AND OLD.source IN ('manual','assistant'))
    AND NOT (NEW.account_id IS NULL AND NEW.message_id IS NULL
             AND NEW.source_ref='' AND NEW.source_msg='' AND NEW.source IN ('manual','assistant'))
BEGIN
    UPDATE task_sync_entries SET task_id=NULL,local_seq=local_seq+1,deleted=1 WHERE task_id=OLD.id;
END;
CREATE TRIGGER task_sync_move_in
AFTER UPDATE OF account_id, message_id, source_ref, source_msg, source ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0
    AND (NEW.account_id IS NULL AND NEW.message_id IS NULL
         AND NEW.source_ref='' AND NEW.source_msg='' AND NEW.source IN ('manual','assistant'))
    AND NOT (OLD.account_id IS NULL AND OLD.message_id IS NULL
             AND OLD.source_ref='' AND OLD.source_msg='' AND OLD.source IN ('manual','assistant'))
BEGIN
    INSERT INTO task_sync_entries(sync_id,task_id,local_seq)
    VALUES ('t-' || lower(hex(randomblob(16))),NEW.id,1);
END;
CREATE TRIGGER task_sync_delete AFTER DELETE ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0
BEGIN
    UPDATE task_sync_entries SET task_id=NULL,local_seq=local_seq+1,deleted=1 WHERE task_id=OLD.id;
END;
)sql",

    // 54
    R"sql(
CREATE TABLE task_sync_clock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value INTEGER NOT NULL
);
INSERT INTO task_sync_clock (id, value) VALUES (1, 0);
CREATE INDEX task_sync_entries_revision ON task_sync_entries (revision);
CREATE TABLE task_reminder_claims (
    sync_id TEXT NOT NULL,
    remind_at INTEGER NOT NULL,
    claimed_at INTEGER NOT NULL,
    PRIMARY KEY (sync_id, remind_at)
);
)sql",

    // 55
    R"sql(
ALTER TABLE tasks ADD COLUMN origin_box TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN sync_local INTEGER NOT NULL DEFAULT 0;
-- Every task is synchronised from now on unless kept local; task_sync_delete stays.
DROP TRIGGER IF EXISTS task_sync_insert;
DROP TRIGGER IF EXISTS task_sync_change;
DROP TRIGGER IF EXISTS task_sync_move_out;
DROP TRIGGER IF EXISTS task_sync_move_in;
UPDATE tasks SET source = CASE WHEN message_id IS NOT NULL THEN 'mail' ELSE 'manual' END WHERE source = '';
-- A mail task without a reference takes the Message-ID of its letter.
UPDATE tasks SET source_ref = (SELECT m.message_id FROM messages m WHERE m.id = tasks.message_id)
WHERE source = 'mail' AND source_ref = '' AND message_id IS NOT NULL
AND (SELECT m.message_id FROM messages m WHERE m.id = tasks.message_id) IS NOT NULL;
CREATE TRIGGER task_sync_insert AFTER INSERT ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0 AND NEW.sync_local=0
BEGIN
    INSERT INTO task_sync_entries(sync_id,task_id,local_seq)
    VALUES ('t-' || lower(hex(randomblob(16))),NEW.id,1);
END;
CREATE TRIGGER task_sync_change
AFTER UPDATE OF kind, title, due, who, status, done_at, remind_at, position, who_email, remind_me,
    remind_them, source, account_id, message_id, source_ref, source_msg, source_title, quote,
    origin_box ON tasks
WHEN (SELECT enabled FROM task_sync_guard)=0 AND NEW.sync_local=0
BEGIN
    INSERT INTO task_sync_entries(sync_id,task_id,local_seq)
    SELECT 't-' || lower(hex(randomblob(16))),NEW.id,0
    WHERE NOT EXISTS (SELECT 1 FROM task_sync_entries WHERE task_id=NEW.id);
    UPDATE task_sync_entries SET local_seq=local_seq+1,deleted=0 WHERE task_id=NEW.id;
END;
INSERT INTO task_sync_entries(sync_id,task_id,local_seq)
SELECT 't-' || lower(hex(randomblob(16))),id,1 FROM tasks
WHERE id NOT IN (SELECT task_id FROM task_sync_entries WHERE task_id IS NOT NULL);
ALTER TABLE proposals ADD COLUMN origin_box TEXT NOT NULL DEFAULT '';
ALTER TABLE proposals ADD COLUMN sync_local INTEGER NOT NULL DEFAULT 0;
CREATE TABLE proposal_sync_guard (enabled INTEGER NOT NULL DEFAULT 0);
INSERT INTO proposal_sync_guard (enabled) VALUES (0);
CREATE TABLE proposal_sync_entries (
    sync_id TEXT PRIMARY KEY,
    proposal_id INTEGER UNIQUE,
    revision INTEGER NOT NULL DEFAULT 0,
    local_seq INTEGER NOT NULL DEFAULT 0,
    ack_seq INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX proposal_sync_entries_revision ON proposal_sync_entries (revision);
CREATE TABLE proposal_sync_clock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value INTEGER NOT NULL
);
INSERT INTO proposal_sync_clock (id, value) VALUES (1, 0);
CREATE TRIGGER proposal_sync_insert AFTER INSERT ON proposals
WHEN (SELECT enabled FROM proposal_sync_guard)=0 AND NEW.sync_local=0
BEGIN
    INSERT INTO proposal_sync_entries(sync_id,proposal_id,local_seq)
    VALUES ('p-' || lower(hex(randomblob(16))),NEW.id,1);
END;
CREATE TRIGGER proposal_sync_change
AFTER UPDATE OF kind, title, quote, start, has_time, who, status, dated, source, account_id,
    message_id, origin_ref, origin_title, origin_msg, origin_box ON proposals
WHEN (SELECT enabled FROM proposal_sync_guard)=0 AND NEW.sync_local=0
BEGIN
    INSERT INTO proposal_sync_entries(sync_id,proposal_id,local_seq)
    SELECT 'p-' || lower(hex(randomblob(16))),NEW.id,0
    WHERE NOT EXISTS (SELECT 1 FROM proposal_sync_entries WHERE proposal_id=NEW.id);
    UPDATE proposal_sync_entries SET local_seq=local_seq+1,deleted=0 WHERE proposal_id=NEW.id;
END;
-- A proposal deleted here concerns this device only: the entry goes and nothing is pushed,
-- even while remote changes are being applied.
CREATE TRIGGER proposal_sync_delete AFTER DELETE ON proposals
BEGIN
    DELETE FROM proposal_sync_entries WHERE proposal_id=OLD.id;
END;
-- Proposals of the last 90 days that have not expired.
INSERT INTO proposal_sync_entries(sync_id,proposal_id,local_seq)
SELECT 'p-' || lower(hex(randomblob(16))),id,1 FROM proposals
WHERE status IN ('new','accepted','declined') AND created_at > CAST(strftime('%s','now') AS INTEGER) - 90*86400;
)sql",

    // 56
    R"sql(
ALTER TABLE task_sync_entries ADD COLUMN purged INTEGER NOT NULL DEFAULT 0;
ALTER TABLE trash ADD COLUMN sync_id TEXT NOT NULL DEFAULT '';
CREATE TABLE obj_sync_guard (enabled INTEGER NOT NULL DEFAULT 0);
INSERT INTO obj_sync_guard (enabled) VALUES (0);
CREATE TABLE obj_sync_clock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value INTEGER NOT NULL
);
INSERT INTO obj_sync_clock (id, value) VALUES (1, 0);
CREATE TABLE obj_sync_entries (
    sync_id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    local_key TEXT,
    revision INTEGER NOT NULL DEFAULT 0,
    local_seq INTEGER NOT NULL DEFAULT 0,
    ack_seq INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0,
    purged INTEGER NOT NULL DEFAULT 0,
    local_only INTEGER NOT NULL DEFAULT 0,
    parked TEXT
);
CREATE UNIQUE INDEX obj_sync_local ON obj_sync_entries (kind, local_key);
CREATE INDEX obj_sync_revision ON obj_sync_entries (revision);
CREATE TRIGGER obj_sync_draft_ins AFTER INSERT ON drafts
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'draft',CAST(NEW.id AS TEXT)
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='draft' AND local_key=CAST(NEW.id AS TEXT));
    UPDATE obj_sync_entries SET local_seq=local_seq+1, deleted=0, purged=0
    WHERE kind='draft' AND local_key=CAST(NEW.id AS TEXT) AND local_only=0;
END;
CREATE TRIGGER obj_sync_draft_upd AFTER UPDATE ON drafts
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'draft',CAST(NEW.id AS TEXT)
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='draft' AND local_key=CAST(NEW.id AS TEXT));
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='draft' AND local_key=CAST(NEW.id AS TEXT) AND local_only=0;
END;
CREATE TRIGGER obj_sync_draft_del AFTER DELETE ON drafts
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    UPDATE obj_sync_entries SET local_key=NULL, deleted=1, local_seq=local_seq+1
    WHERE kind='draft' AND local_key=CAST(OLD.id AS TEXT) AND local_only=0;
    DELETE FROM obj_sync_entries
    WHERE kind='draft' AND local_key=CAST(OLD.id AS TEXT) AND local_only=1;
END;
CREATE TRIGGER obj_sync_signature_ins AFTER INSERT ON signatures
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'signature',CAST(NEW.id AS TEXT)
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='signature' AND local_key=CAST(NEW.id AS TEXT));
    UPDATE obj_sync_entries SET local_seq=local_seq+1, deleted=0, purged=0
    WHERE kind='signature' AND local_key=CAST(NEW.id AS TEXT) AND local_only=0;
END;
CREATE TRIGGER obj_sync_signature_upd AFTER UPDATE ON signatures
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'signature',CAST(NEW.id AS TEXT)
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='signature' AND local_key=CAST(NEW.id AS TEXT));
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='signature' AND local_key=CAST(NEW.id AS TEXT) AND local_only=0;
END;
CREATE TRIGGER obj_sync_signature_del AFTER DELETE ON signatures
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    UPDATE obj_sync_entries SET local_key=NULL, deleted=1, local_seq=local_seq+1
    WHERE kind='signature' AND local_key=CAST(OLD.id AS TEXT) AND local_only=0;
    DELETE FROM obj_sync_entries
    WHERE kind='signature' AND local_key=CAST(OLD.id AS TEXT) AND local_only=1;
END;
CREATE TRIGGER obj_sync_protocol_ins AFTER INSERT ON protocols
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'protocol',CAST(NEW.id AS TEXT)
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='protocol' AND local_key=CAST(NEW.id AS TEXT));
    UPDATE obj_sync_entries SET local_seq=local_seq+1, deleted=0, purged=0
    WHERE kind='protocol' AND local_key=CAST(NEW.id AS TEXT) AND local_only=0;
END;
CREATE TRIGGER obj_sync_protocol_upd AFTER UPDATE ON protocols
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'protocol',CAST(NEW.id AS TEXT)
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='protocol' AND local_key=CAST(NEW.id AS TEXT));
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='protocol' AND local_key=CAST(NEW.id AS TEXT) AND local_only=0;
END;
CREATE TRIGGER obj_sync_protocol_del AFTER DELETE ON protocols
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    UPDATE obj_sync_entries SET local_key=NULL, deleted=1, local_seq=local_seq+1
    WHERE kind='protocol' AND local_key=CAST(OLD.id AS TEXT) AND local_only=0;
    DELETE FROM obj_sync_entries
    WHERE kind='protocol' AND local_key=CAST(OLD.id AS TEXT) AND local_only=1;
END;
CREATE TRIGGER obj_sync_dossier_ins AFTER INSERT ON dossier_members
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'dossier',NEW.person_id || '|' || NEW.account_id
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='dossier' AND local_key=NEW.person_id || '|' || NEW.account_id);
    UPDATE obj_sync_entries SET local_seq=local_seq+1, deleted=0, purged=0
    WHERE kind='dossier' AND local_key=NEW.person_id || '|' || NEW.account_id AND local_only=0;
END;
CREATE TRIGGER obj_sync_dossier_upd AFTER UPDATE ON dossier_members
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    INSERT INTO obj_sync_entries(sync_id,kind,local_key)
    SELECT 'o-' || lower(hex(randomblob(16))),'dossier',NEW.person_id || '|' || NEW.account_id
    WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries
                      WHERE kind='dossier' AND local_key=NEW.person_id || '|' || NEW.account_id);
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='dossier' AND local_key=NEW.person_id || '|' || NEW.account_id AND local_only=0;
END;
CREATE TRIGGER obj_sync_dossier_del AFTER DELETE ON dossier_members
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    UPDATE obj_sync_entries SET local_key=NULL, deleted=1, local_seq=local_seq+1
    WHERE kind='dossier' AND local_key=OLD.person_id || '|' || OLD.account_id AND local_only=0;
    DELETE FROM obj_sync_entries
    WHERE kind='dossier' AND local_key=OLD.person_id || '|' || OLD.account_id AND local_only=1;
END;
-- A person travels inside each of his dossier entries: a real change of his card or his
-- addresses marks them all.
CREATE TRIGGER obj_sync_person_upd
AFTER UPDATE OF name, category, org, role, notes, tags, fields ON persons
WHEN (SELECT enabled FROM obj_sync_guard)=0
    AND (OLD.name IS NOT NEW.name OR OLD.category IS NOT NEW.category OR OLD.org IS NOT NEW.org
         OR OLD.role IS NOT NEW.role OR OLD.notes IS NOT NEW.notes OR OLD.tags IS NOT NEW.tags
         OR OLD.fields IS NOT NEW.fields)
BEGIN
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='dossier' AND local_key LIKE NEW.id || '|%' AND local_only=0;
END;
CREATE TRIGGER obj_sync_person_mail_ins AFTER INSERT ON person_emails
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='dossier' AND local_key LIKE NEW.person_id || '|%' AND local_only=0;
END;
CREATE TRIGGER obj_sync_person_mail_del AFTER DELETE ON person_emails
WHEN (SELECT enabled FROM obj_sync_guard)=0
BEGIN
    UPDATE obj_sync_entries SET local_seq=local_seq+1
    WHERE kind='dossier' AND local_key LIKE OLD.person_id || '|%' AND local_only=0;
END;
-- Deleting from the trash for good deletes everywhere; the instr test matches a sync id
-- as a whole word of the item's space-separated list.
CREATE TRIGGER trash_sync_purge AFTER DELETE ON trash
WHEN OLD.sync_id != ''
    AND (SELECT enabled FROM obj_sync_guard)=0 AND (SELECT enabled FROM task_sync_guard)=0
BEGIN
    UPDATE task_sync_entries SET purged=1, local_seq=local_seq+1
    WHERE deleted=1 AND instr(' ' || OLD.sync_id || ' ', ' ' || sync_id || ' ') > 0;
    UPDATE obj_sync_entries SET purged=1, local_seq=local_seq+1
    WHERE deleted=1 AND instr(' ' || OLD.sync_id || ' ', ' ' || sync_id || ' ') > 0;
END;
-- Every existing object starts out with changes to push.
INSERT INTO obj_sync_entries(sync_id,kind,local_key,local_seq)
SELECT 'o-' || lower(hex(randomblob(16))),'draft',CAST(id AS TEXT),1 FROM drafts;
INSERT INTO obj_sync_entries(sync_id,kind,local_key,local_seq)
SELECT 'o-' || lower(hex(randomblob(16))),'signature',CAST(id AS TEXT),1 FROM signatures;
INSERT INTO obj_sync_entries(sync_id,kind,local_key,local_seq)
SELECT 'o-' || lower(hex(randomblob(16))),'protocol',CAST(id AS TEXT),1 FROM protocols;
INSERT INTO obj_sync_entries(sync_id,kind,local_key,local_seq)
SELECT 'o-' || lower(hex(randomblob(16))),'dossier',person_id || '|' || account_id,1
FROM dossier_members;
)sql",

    // 57
    R"sql(
ALTER TABLE task_sync_entries ADD COLUMN snapshot TEXT;
ALTER TABLE obj_sync_entries ADD COLUMN snapshot TEXT;
)sql",
};

// Adding a text without raising kSchemaVersion, or raising it without adding a text, stops the
// build. The range check in migration_sql depends on this equality: with a larger constant it
// would let through an index past the end of the array, and with a smaller one the last texts
// could never be reached. With the 57 texts here the constant must be 57. Only the count is
// checked, so two texts in the wrong order would still compile.
static_assert(std::size(kMigrations) == kSchemaVersion, "one text per schema version");

}  // namespace

// Looks up the text of one migration by its version number; it runs nothing and records nothing. A
// file at version 55 needs the texts for 56 and then 57, in that order, since later texts alter
// what earlier ones created. The view points into a string literal, so it stays valid for the life
// of the program and nobody has to free it. None of the texts in the array is empty, so an empty
// answer can only mean a number out of range.
std::string_view migration_sql(int n) {
    // Outside 1..kSchemaVersion there is no migration: an empty text.
    if (n < 1 || n > kSchemaVersion) return {};
    // Versions count from 1 and the array from 0: version 1 reads index 0 and version 57 reads
    // index 56, the last. Version 0 would give index -1, which is why the check above must come
    // first.
    return kMigrations[n - 1];
}

}  // namespace vrk::store
