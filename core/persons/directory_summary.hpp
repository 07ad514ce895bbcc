// What the directory screen shows of the stored organisation directory: the
// colleagues to list (each person once, the user's own mailboxes left out)
// and the count of people, services, departments and groups per mail domain.
// Fetching and storing the directory is the organisation connection's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/persons/directory_rows.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::persons {

// One colleague as the page lists it; keys "email", "name", "title", "dept".
struct DirectoryColleague {
    std::string email;
    std::string name;
    std::string title;
    std::string dept;
    bool operator==(const DirectoryColleague&) const = default;
};
void write_json(json::Writer& w, const DirectoryColleague& colleague);

struct DirectoryDomain {
    std::string domain;
    std::int64_t people = 0;
    std::int64_t services = 0;
    std::int64_t depts = 0;   // distinct non-empty departments of its people
    std::int64_t groups = 0;  // distinct group names of its people
    bool operator==(const DirectoryDomain&) const = default;
};
void write_json(json::Writer& w, const DirectoryDomain& domain);

// Keys "people", "services", "domains", "updated".
struct DirectorySummary {
    std::int64_t people = 0;
    std::int64_t services = 0;
    std::vector<DirectoryDomain> domains;  // ascending byte order, empty ones left out
    std::int64_t updated = 0;              // Unix seconds of the newest row
    bool operator==(const DirectorySummary&) const = default;
};
void write_json(json::Writer& w, const DirectorySummary& summary);

// The person entries that are a person's own row (not a further address of
// it) and not one of `own_addresses` (compared lower-cased), in entry order.
std::vector<DirectoryColleague> directory_colleagues(const std::vector<DirectoryEntry>& entries,
                                                     const std::vector<std::string>& own_addresses);

// A person counts once, by its own row; a service by its row. `updated` is
// passed through.
DirectorySummary summarise_directory(const std::vector<DirectoryEntry>& entries, std::int64_t updated);

// The same over the store: the user's mailboxes and the stored directory. A
// failed read of either fails; only the update time falls back to 0.
Result<std::vector<DirectoryColleague>> directory_colleagues(store::Store& store);
Result<DirectorySummary> directory_summary(store::Store& store);

}  // namespace vrk::persons
