/*
 * Opens the SQLite cache, brings its tables to the current columns, and answers reads and writes
 * over one shared connection. The store object is made only after every schema step has passed, so
 * its methods can rely on all columns being there. Each method then takes the mutex and runs a
 * single statement. A database failure travels back as the error of the result, while a missing
 * row is an empty optional inside a successful one.
 */
#include "core/telegram/tg_store.hpp"

#include <array>

namespace vrk::telegram {
namespace {

// The tables as the first version made them; the columns added since come from
// kColumnAdditions, so that a file of any age ends up with the same columns.
constexpr std::string_view kSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS chats (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    username TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    enabled INTEGER NOT NULL DEFAULT 0,
    chosen INTEGER NOT NULL DEFAULT 0,
    unread INTEGER NOT NULL DEFAULT 0,
    last_ts INTEGER NOT NULL DEFAULT 0,
    last_text TEXT NOT NULL DEFAULT '',
    last_out INTEGER NOT NULL DEFAULT 0,
    pinned INTEGER NOT NULL DEFAULT 0,
    top_id INTEGER NOT NULL DEFAULT 0,
    history INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS messages (
    chat_id INTEGER NOT NULL,
    id INTEGER NOT NULL,
    ts INTEGER NOT NULL,
    out INTEGER NOT NULL DEFAULT 0,
    sender_id INTEGER NOT NULL DEFAULT 0,
    sender TEXT NOT NULL DEFAULT '',
    text TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL DEFAULT 'text',
    file TEXT NOT NULL DEFAULT '',
    reply_to INTEGER NOT NULL DEFAULT 0,
    edited INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (chat_id, id)
);
CREATE INDEX IF NOT EXISTS messages_ts ON messages(ts);
CREATE TABLE IF NOT EXISTS kv (
    k TEXT PRIMARY KEY,
    v TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS topics (
    chat_id INTEGER NOT NULL,
    id INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    color INTEGER NOT NULL DEFAULT 0,
    unread INTEGER NOT NULL DEFAULT 0,
    last_ts INTEGER NOT NULL DEFAULT 0,
    last_text TEXT NOT NULL DEFAULT '',
    closed INTEGER NOT NULL DEFAULT 0,
    pinned INTEGER NOT NULL DEFAULT 0,
    ord INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (chat_id, id)
);
CREATE TABLE IF NOT EXISTS people (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL DEFAULT '',
    photo_id INTEGER NOT NULL DEFAULT 0
);
)sql";

// Run at every open, in this order; SQLite has no "ADD COLUMN IF NOT EXISTS",
// so a column that is already there shows as a "duplicate column" failure.
constexpr std::array<std::string_view, 19> kColumnAdditions = {
    "ALTER TABLE chats ADD COLUMN photo_id INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN size INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN mime TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN dur INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN wave TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE chats ADD COLUMN read_out INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE chats ADD COLUMN analyze INTEGER NOT NULL DEFAULT -1",
    "ALTER TABLE messages ADD COLUMN reactions TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN quote TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE chats ADD COLUMN muted INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE chats ADD COLUMN seen INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN entities TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN poll TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN web TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN transcript TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN markup TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE chats ADD COLUMN forum INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN topic INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE topics ADD COLUMN last_from TEXT NOT NULL DEFAULT ''",
};

// Read by position in chat_from_row, so a column added or moved here must change there too.
// Callers append their own WHERE or ORDER BY, beginning with a space.
constexpr std::string_view kChatColumns =
    "SELECT id, kind, title, last_text, unread, last_ts, last_out, analyze FROM chats";

// The values fill TgChat in the declared order of its fields, which matches the select list;
// reordering the struct would silently mix up fields of the same type.
TgChat chat_from_row(const store::Row& r) {
    return TgChat{r.integer(0), r.text(1),    r.text(2),         r.text(3),
                  r.integer(4), r.integer(5), r.integer(6) != 0, r.integer(7) == 1};
}

}  // namespace

Result<std::shared_ptr<TgStore>> TgStore::open(const std::filesystem::path& file) {
    VRK_TRY_ASSIGN(store::Connection conn, store::Connection::open(file.string()));
    // Every table and index is made only if absent, so running the batch on an existing file
    // leaves its rows alone.
    VRK_TRY(conn.exec_batch(kSchema));
    for (std::string_view addition : kColumnAdditions) {
        // Each addition runs by itself with no surrounding transaction here. If one fails midway,
        // the columns already added stay, and the next open passes over them as duplicates and
        // carries on.
        auto added = conn.execute(addition);
        // The cause is recognised by SQLite's message text, so the error detail must keep that
        // wording. Any other failure, such as a locked or full database, ends the opening.
        if (!added && added.error().detail().find("duplicate column") == std::string::npos) return added.error();
    }
    // make_shared calls the constructor from outside the class, which is why that constructor is
    // public.
    return std::make_shared<TgStore>(std::move(conn));
}

Result<std::optional<std::string>> TgStore::kv_get(std::string_view key) {
    // The mutex is not recursive: a method that holds it must not call another public method of
    // the store, or the thread would block on itself.
    std::lock_guard lock(mu_);
    VRK_TRY_ASSIGN(auto values, conn_.query_rows("SELECT v FROM kv WHERE k = ?1", {key},
                                                 [](const store::Row& row) { return row.text(0); }));
    // Keeps a key never written apart from one stored with an empty value, which returns an empty
    // string. The key is the primary key, so there is at most one row.
    if (values.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(values.front()));
}

Status TgStore::kv_set(std::string_view key, std::string_view value) {
    std::lock_guard lock(mu_);
    // One statement covers both cases: a new key is inserted, and an existing one has its value
    // replaced by the one the insert proposed.
    VRK_TRY(conn_.execute("INSERT INTO kv(k, v) VALUES(?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
                          {key, value}));
    return {};
}

Result<std::optional<TgChat>> TgStore::chat(std::int64_t id) {
    std::lock_guard lock(mu_);
    VRK_TRY_ASSIGN(auto chats, conn_.query_rows(std::string(kChatColumns) + " WHERE id = ?1", {id}, chat_from_row));
    if (chats.empty()) return std::optional<TgChat>();
    return std::optional(std::move(chats.front()));
}

Result<std::vector<TgChat>> TgStore::enabled_chats(bool all) {
    std::lock_guard lock(mu_);
    // The filter is the enabled column, not analyze; the analyze mark comes back in the row for
    // the caller to test. The limit applies after the ordering, so what falls off is the unpinned
    // chats with the oldest last message, as long as fewer than 1000 are pinned.
    return conn_.query_rows(std::string(kChatColumns) + (all ? "" : " WHERE enabled = 1") +
                                " ORDER BY pinned DESC, last_ts DESC LIMIT 1000",
                            {}, chat_from_row);
}

Result<std::vector<TgMessage>> TgStore::messages_before(std::int64_t chat_id, std::int64_t before, std::int64_t limit) {
    std::lock_guard lock(mu_);
    // Descending order makes the limit pick the newest rows rather than the oldest. With ids 1 to
    // 5, a bound of 5 and a limit of 2 it picks 4 and 3. To page further back, a caller passes the
    // smallest id it received as the next bound.
    VRK_TRY_ASSIGN(auto newest,
                   conn_.query_rows("SELECT chat_id, id, ts, out, sender_id, sender, text, kind, file, transcript "
                                    "FROM messages WHERE chat_id = ?1 AND (?2 = 0 OR id < ?2) ORDER BY id DESC LIMIT ?3",
                                    {chat_id, before, limit}, [](const store::Row& r) {
                                        // Only the ten selected columns are filled, by position.
                                        // The other fields, such as size, mime or reactions, keep
                                        // their defaults even when the row has values for them.
                                        TgMessage m;
                                        m.chat_id = r.integer(0);
                                        m.id = r.integer(1);
                                        m.ts = r.integer(2);
                                        m.out = r.integer(3) != 0;
                                        m.sender_id = r.integer(4);
                                        m.sender = r.text(5);
                                        m.text = r.text(6);
                                        m.kind = r.text(7);
                                        m.file = r.text(8);
                                        m.transcript = r.text(9);
                                        return m;
                                    }));
    // Reversed into reading order: the rows 4, 3 from the query are returned as 3, 4.
    return std::vector<TgMessage>(newest.rbegin(), newest.rend());
}

}  // namespace vrk::telegram
