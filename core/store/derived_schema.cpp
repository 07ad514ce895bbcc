/*
 * Checks whether the schema objects sharing a name prefix match a given list of definitions, and
 * rebuilds them from that list when asked. Both operations read sqlite_master through the same row
 * filter, so the set that is compared is also the set that is dropped. The check compares text, so
 * it depends on stored_sql giving the exact form SQLite keeps, while create_sql gives the form
 * that is run. Neither operation opens a transaction.
 */
#include "core/store/derived_schema.hpp"

#include <map>
#include <utility>

#include "core/store/connection.hpp"

namespace vrk::store {
namespace {

// The schema rows of the objects under a prefix (?1), SQLite's own indexes of a
// key excluded (they have no text).
constexpr const char* kDerivedRows =
    "substr(name, 1, length(?1)) = ?1 AND type IN ('table', 'index', 'trigger') AND sql IS NOT NULL";

std::string upper(std::string text) {
    // Only ASCII a to z move, by 32 ('i' 105 becomes 'I' 73); the space in "unique index" stays,
    // giving "UNIQUE INDEX" whatever the locale.
    for (char& c : text) c = static_cast<char>(c - ('a' <= c && c <= 'z' ? 'a' - 'A' : 0));
    return text;
}

}  // namespace

// SQLite writes the leading keywords in upper case when it stores a definition but keeps the text
// from the name on as typed, so a changed space in `rest` already counts as a different
// definition.
std::string DerivedObject::stored_sql() const { return "CREATE " + upper(type) + " " + name + " " + rest; }

std::string DerivedObject::create_sql() const {
    return "CREATE " + upper(type) + " IF NOT EXISTS " + name + " " + rest;
}

Result<bool> derived_schema_current(Connection& conn, std::string_view prefix,
                                    const std::vector<DerivedObject>& objects) {
    // The prefix is compared by substr rather than LIKE, so an underscore in it is no wildcard and
    // letter case matters.
    VRK_TRY_ASSIGN(auto rows, conn.query_rows(std::string("SELECT name, sql FROM sqlite_master WHERE ") + kDerivedRows,
                                              {prefix}, [](const Row& r) {
                                                  // The filter's "sql IS NOT NULL" is what lets
                                                  // text(1) be read here: a NULL would fail the row
                                                  // and with it the whole read.
                                                  return std::make_pair(r.text(0), r.text(1));
                                              }));
    std::map<std::string, std::string> stored(rows.begin(), rows.end());
    // Equal counts rule out leftover objects, which the loop below would not notice, since it
    // looks up only the wanted names. With an empty list the answer is true just when nothing
    // carries the prefix.
    if (stored.size() != objects.size()) return false;
    for (const auto& object : objects) {
        auto it = stored.find(object.name);
        if (it == stored.end() || it->second != object.stored_sql()) return false;
    }
    return true;
}

Status remake_derived_schema(Connection& conn, std::string_view prefix, const std::vector<DerivedObject>& objects) {
    // The names are collected in full before anything is dropped, so no read of the schema is
    // still running when the DROP statements change it.
    VRK_TRY_ASSIGN(auto stale, conn.query_rows(std::string("SELECT type, name FROM sqlite_master WHERE ") +
                                                   kDerivedRows,
                                               {prefix}, [](const Row& r) {
                                                   return std::make_pair(r.text(0), r.text(1));
                                               }));
    // For a stale table "w" with an index "w_i" the batch begins with DROP INDEX for "w_i", then
    // DROP TABLE for "w". The type comes from sqlite_master, where a unique index is plain
    // "index", so the three kinds cover every row the filter lets through.
    std::string batch;
    // Triggers first: dropping the table takes its indexes along.
    for (const char* kind : {"trigger", "index", "table"})
        for (const auto& [type, name] : stale)
            if (type == kind) batch += "DROP " + upper(type) + " IF EXISTS \"" + name + "\";\n";
    // Objects are created in list order, so a table has to stand before its own indexes and
    // triggers.
    for (const auto& object : objects) batch += object.create_sql() + ";\n";
    // A failure partway leaves the earlier statements done, and undoing them is up to the caller's
    // transaction.
    return conn.exec_batch(batch);
}

}  // namespace vrk::store
