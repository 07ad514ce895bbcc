#include "core/mail/thread_links.hpp"

#include "core/store/connection.hpp"
#include "core/store/derived_schema.hpp"

namespace vrk::mail {
namespace {

constexpr std::string_view kPrefix = "thread_links";

// One B-tree, ordered for the lookups; a row is a few bytes, so that storing a
// letter's links costs little beside the letter.
const std::vector<store::DerivedObject>& derived_objects() {
    static const std::vector<store::DerivedObject> objects = {
        {"table", "thread_links",
         "(\n    link INTEGER NOT NULL,\n    date INTEGER NOT NULL,\n    letter_id INTEGER NOT NULL,\n"
         "    PRIMARY KEY (link, date, letter_id)\n) WITHOUT ROWID"},
    };
    return objects;
}

// A letter's rows are read only while a letter of the account with that id and
// date is stored: the id of a removed letter may be given to a new one. The
// links are read first (CROSS JOIN keeps that order): SQLite would otherwise
// walk all of the account's letters by its index of keys.
constexpr const char* kLinkedLetters =
    "FROM thread_links t CROSS JOIN messages m ON m.id = t.letter_id AND m.date = t.date WHERE t.link = ?2 AND "
    "m.account_id = ?1 AND m.thread_key IS NOT NULL";

// 64-bit FNV-1a over the parts, each led by its length so that no two lists of
// parts read alike, then MurmurHash3's finaliser.
std::uint64_t hash_parts(std::initializer_list<std::string_view> parts) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto feed = [&](unsigned char c) { h = (h ^ c) * 0x100000001b3ULL; };
    for (std::string_view part : parts) {
        for (std::size_t n = part.size(), i = 0; i < 8; ++i, n >>= 8) feed(static_cast<unsigned char>(n & 0xff));
        for (unsigned char c : part) feed(c);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

std::int64_t thread_link(std::string_view account_id, std::string_view term, std::string_view participant) {
    return static_cast<std::int64_t>(hash_parts({account_id, term, participant}));
}

Result<bool> thread_links_present(store::Connection& conn) {
    return conn.query_row(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'thread_links' AND sql = ?1)",
        {derived_objects().front().stored_sql()}, [](const store::Row& row) { return row.flag(0); });
}

Result<bool> thread_links_current(store::Connection& conn) {
    return store::derived_schema_current(conn, kPrefix, derived_objects());
}

Status remake_thread_links(store::Connection& conn) {
    return store::remake_derived_schema(conn, kPrefix, derived_objects());
}

Status store_thread_links(store::Connection& conn, std::int64_t letter_id, std::int64_t date,
                          const std::vector<std::int64_t>& links) {
    for (const std::int64_t link : links)
        VRK_TRY(conn.execute("INSERT OR IGNORE INTO thread_links (link, date, letter_id) VALUES (?1, ?2, ?3)",
                             {link, date, letter_id}));
    return {};
}

Result<std::vector<std::string>> keys_linked_by(store::Connection& conn, std::string_view account_id,
                                                std::int64_t link) {
    return conn.query_rows(std::string("SELECT m.thread_key ") + kLinkedLetters, {account_id, link},
                           [](const store::Row& row) { return row.text(0); });
}

Result<std::optional<std::string>> key_linked_between(store::Connection& conn, std::string_view account_id,
                                                      std::int64_t link, std::int64_t from, std::int64_t to) {
    VRK_TRY_ASSIGN(auto keys, conn.query_rows(std::string("SELECT m.thread_key ") + kLinkedLetters +
                                                  " AND t.date BETWEEN ?3 AND ?4 LIMIT 1",
                                              {account_id, link, from, to},
                                              [](const store::Row& row) { return row.text(0); }));
    if (keys.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(keys.front()));
}

}  // namespace vrk::mail
