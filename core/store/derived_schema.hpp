// Schema objects derived from stored rows and kept outside the numbered
// migrations: a table with its indexes and triggers, all named with one prefix.
// Here: whether the store holds exactly this build's definitions, and making
// them afresh. What fills the table, and when, is its owner's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {

class Connection;

struct DerivedObject {
    std::string type;  // as written after CREATE, in lower case ("table", "unique index", "trigger")
    std::string name;
    std::string rest;  // the definition after the name

    // As SQLite keeps it in its schema table: the creation text without
    // "IF NOT EXISTS".
    std::string stored_sql() const;
    std::string create_sql() const;
};

// Whether every object is in the schema exactly as defined, and no other
// table, index or trigger has a name beginning with `prefix` (SQLite's own
// indexes of a key excepted).
Result<bool> derived_schema_current(Connection& conn, std::string_view prefix,
                                    const std::vector<DerivedObject>& objects);

// Drops every table, index and trigger whose name begins with `prefix` and
// creates the objects, in the caller's transaction. The table starts empty.
Status remake_derived_schema(Connection& conn, std::string_view prefix, const std::vector<DerivedObject>& objects);

}  // namespace vrk::store
