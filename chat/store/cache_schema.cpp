#include "chat/store/cache_schema.hpp"

namespace vrk::chat {
namespace {

// A new room row has a NULL prev_batch and history_done 0, the very state init_back_pagination
// tests before it sets a starting point. Receipts are keyed by room and user, so a user has one
// per room, and without a foreign key it may name a message that is not cached.
constexpr std::string_view kRoomsMessagesReceipts = R"sql(
CREATE TABLE rooms (
    room_id TEXT PRIMARY KEY,
    name TEXT NOT NULL DEFAULT '',
    is_dm INTEGER NOT NULL DEFAULT 0,
    peer TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT '[]',
    invite INTEGER NOT NULL DEFAULT 0,
    inviter TEXT NOT NULL DEFAULT '',
    encrypted INTEGER NOT NULL DEFAULT 0,
    read_ts INTEGER NOT NULL DEFAULT 0,
    prev_batch TEXT,
    history_done INTEGER NOT NULL DEFAULT 0,
    sig TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE messages (
    event_id TEXT PRIMARY KEY,
    room_id TEXT NOT NULL,
    sender TEXT NOT NULL,
    sender_name TEXT NOT NULL DEFAULT '',
    ts INTEGER NOT NULL,
    kind TEXT NOT NULL,
    body TEXT NOT NULL DEFAULT '',
    file_name TEXT NOT NULL DEFAULT '',
    mime TEXT NOT NULL DEFAULT '',
    size INTEGER NOT NULL DEFAULT 0,
    media TEXT NOT NULL DEFAULT '',
    mine INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_room_ts ON messages(room_id, ts);
CREATE TABLE receipts (
    room_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    event_id TEXT NOT NULL,
    ts INTEGER NOT NULL,
    PRIMARY KEY (room_id, user_id)
);
)sql";

// Edits and deletions can arrive before their message, since history is
// loaded from the newest message backwards: they wait in `pending`.
constexpr std::string_view kRepliesReactionsPending = R"sql(
ALTER TABLE messages ADD COLUMN reply_to TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN edited INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;
CREATE TABLE reactions (
    event_id TEXT PRIMARY KEY,
    room_id TEXT NOT NULL,
    target TEXT NOT NULL,
    key TEXT NOT NULL,
    sender TEXT NOT NULL,
    ts INTEGER NOT NULL
);
CREATE INDEX reactions_target ON reactions(target);
CREATE TABLE pending (
    target TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    body TEXT NOT NULL DEFAULT '',
    ts INTEGER NOT NULL
);
)sql";

// The writers never replace a messages row, so these triggers are all the
// index needs to follow every change of the indexed columns.
constexpr std::string_view kMentionsMailSearch = R"sql(
ALTER TABLE messages ADD COLUMN mention INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN mail TEXT NOT NULL DEFAULT '';
CREATE VIRTUAL TABLE msg_fts USING fts5(
    body, file_name, sender_name,
    content='messages', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER msg_fts_ai AFTER INSERT ON messages BEGIN
    INSERT INTO msg_fts(rowid, body, file_name, sender_name)
    VALUES (new.rowid, new.body, new.file_name, new.sender_name);
END;
CREATE TRIGGER msg_fts_ad AFTER DELETE ON messages BEGIN
    INSERT INTO msg_fts(msg_fts, rowid, body, file_name, sender_name)
    VALUES ('delete', old.rowid, old.body, old.file_name, old.sender_name);
END;
CREATE TRIGGER msg_fts_au AFTER UPDATE OF body, file_name, sender_name ON messages BEGIN
    INSERT INTO msg_fts(msg_fts, rowid, body, file_name, sender_name)
    VALUES ('delete', old.rowid, old.body, old.file_name, old.sender_name);
    INSERT INTO msg_fts(rowid, body, file_name, sender_name)
    VALUES (new.rowid, new.body, new.file_name, new.sender_name);
END;
INSERT INTO msg_fts(msg_fts) VALUES ('rebuild');
)sql";

// Speech recognised on this device is searched like the text of a message.
constexpr std::string_view kNotesAndTranscripts = R"sql(
ALTER TABLE messages ADD COLUMN media_meta TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN transcript TEXT NOT NULL DEFAULT '';
DROP TRIGGER msg_fts_ai;
DROP TRIGGER msg_fts_ad;
DROP TRIGGER msg_fts_au;
DROP TABLE msg_fts;
CREATE VIRTUAL TABLE msg_fts USING fts5(
    body, file_name, sender_name, transcript,
    content='messages', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER msg_fts_ai AFTER INSERT ON messages BEGIN
    INSERT INTO msg_fts(rowid, body, file_name, sender_name, transcript)
    VALUES (new.rowid, new.body, new.file_name, new.sender_name, new.transcript);
END;
CREATE TRIGGER msg_fts_ad AFTER DELETE ON messages BEGIN
    INSERT INTO msg_fts(msg_fts, rowid, body, file_name, sender_name, transcript)
    VALUES ('delete', old.rowid, old.body, old.file_name, old.sender_name, old.transcript);
END;
CREATE TRIGGER msg_fts_au AFTER UPDATE OF body, file_name, sender_name, transcript ON messages BEGIN
    INSERT INTO msg_fts(msg_fts, rowid, body, file_name, sender_name, transcript)
    VALUES ('delete', old.rowid, old.body, old.file_name, old.sender_name, old.transcript);
    INSERT INTO msg_fts(rowid, body, file_name, sender_name, transcript)
    VALUES (new.rowid, new.body, new.file_name, new.sender_name, new.transcript);
END;
INSERT INTO msg_fts(msg_fts) VALUES ('rebuild');
)sql";

// The new column is neither in msg_fts nor in the update trigger's column list, so the index and
// triggers stay as they are and writing fwd alone does not reindex the row.
constexpr std::string_view kForwards = R"sql(
ALTER TABLE messages ADD COLUMN fwd TEXT NOT NULL DEFAULT '';
)sql";

}  // namespace

// A file at version 3 asks for 4 and then 5; a new one, at 0, asks for 1 to 5. A further migration
// needs both a case here and a higher kChatCacheVersion. The view points at a literal, so it stays
// valid for the whole run.
std::string_view chat_cache_migration_sql(int n) {
    switch (n) {
        case 1:
            return kRoomsMessagesReceipts;
        // The primary key of pending is the target, so at most one change can wait for a message.
        case 2:
            return kRepliesReactionsPending;
        // The index reads its text from messages, so its delete entries must carry the old column
        // values. The closing rebuild indexes rows cached earlier, which the triggers never saw.
        case 3:
            return kMentionsMailSearch;
        // SQLite cannot add a column to a virtual table, so the index is dropped and created again
        // with transcript. The triggers belong to messages and would outlive it, hence their own
        // drops.
        case 4:
            return kNotesAndTranscripts;
        case 5:
            return kForwards;
        default:
            return {};
    }
}

}  // namespace vrk::chat
