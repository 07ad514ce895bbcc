// The organisation directory as the persons code reads it: one entry per
// address with title, department, phone and groups, the cleaning of group
// names that stand for the whole organisation, and the short position line of
// a person. Loading the directory from the organisation server is not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Row;
class Store;
}  // namespace vrk::store

namespace vrk::persons {

struct DirectoryEntry {
    std::string email;
    std::string kind;  // "person" or "service"
    std::string name;
    std::string title;
    std::string dept;  // empty when the stored one names the whole organisation
    std::string phone;
    std::string primary;
    std::string account;
    std::vector<std::string> groups;              // without whole-organisation names
    json::Value extra = json::Value::object();    // empty when the column holds no object

    // Columns: email, kind, name, title, dept, phone, primary_email,
    // account_id, groups, extra. A column that is not text fails the row.
    static DirectoryEntry from_row(const store::Row& row);
    bool operator==(const DirectoryEntry&) const = default;
};

// Keys "email" … "extra" in field order.
void write_json(json::Writer& w, const DirectoryEntry& entry);

// The entry of one address; nothing when the directory has none.
Result<std::optional<DirectoryEntry>> directory_entry(store::Store& store, std::string_view email);

// The first entry of kind "person" among the addresses, tried in order;
// nothing when none has one. The first failing read ends the search.
Result<std::optional<DirectoryEntry>> directory_person_of_any(store::Store& store,
                                                              const std::vector<std::string>& emails);

// Every entry, by name.
Result<std::vector<DirectoryEntry>> list_directory(store::Store& store);

// The Unix second of the newest row of any account; 0 for an empty directory.
Result<std::int64_t> directory_updated_at(store::Store& store);

// The trimmed name, or empty for a name meaning everybody ("Все сотрудники",
// "All employees", "Организация", "Все").
std::string specific_group_name(std::string_view name);

// The entry's trimmed title and its department, the non-empty ones joined by ", ".
std::string directory_subtitle(const DirectoryEntry& entry);

// A person's position: the directory's line for a person entry when it has
// one, else the plausible ones of `title` and `org`, joined by ", ".
std::string position_line(const DirectoryEntry* entry, std::string_view title, std::string_view org);

}  // namespace vrk::persons
