/*
 * Reads directory rows into entries and forms the short position texts shown for a person. The
 * entry queries share one column list, and from_row picks the columns by position, cleans the
 * department and group names and decodes the two JSON columns. Decoding is lenient: a column of
 * the wrong shape becomes an empty value and the entry survives. The position line prefers what
 * the directory says and falls back to the title and organisation passed in.
 */
#include "core/persons/directory_rows.hpp"

#include <array>

#include "core/json/writer.hpp"
#include "core/persons/position_plausibility.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// from_row reads these by index, 0 for email up to 9 for extra, so the order here and there must
// change together.
constexpr std::string_view kEntryColumns =
    "email, kind, name, title, dept, phone, primary_email, account_id, groups, extra";

// The group names of the column; none when it is not a JSON array of texts.
std::vector<std::string> specific_groups(const std::string& column) {
    auto parsed = json::parse_strict(column);
    if (!parsed || !parsed->is_array()) return {};
    std::vector<std::string> groups;
    for (const auto& item : *parsed) {
        // A single item that is not text discards the whole list: ["Sales", 5] gives no groups,
        // not "Sales".
        if (!item.is_string()) return {};
        groups.push_back(item.get<std::string>());
    }
    // The cleaned name serves only as a test; a name that stays keeps its stored form, blanks
    // included.
    std::erase_if(groups, [](const std::string& g) { return specific_group_name(g).empty(); });
    return groups;
}

json::Value extra_object(const std::string& column) {
    auto parsed = json::parse_strict(column);
    if (!parsed || !parsed->is_object()) return json::Value::object();
    return std::move(*parsed);
}

// The comma is added only between two non-empty parts: "Lead" and "Sales" give "Lead, Sales", and
// an empty part on either side leaves no stray comma.
void join_part(std::string& line, std::string_view part) {
    if (part.empty()) return;
    if (!line.empty()) line += ", ";
    line += part;
}

}  // namespace

DirectoryEntry DirectoryEntry::from_row(const store::Row& r) {
    DirectoryEntry e;
    e.email = r.text(0);
    e.kind = r.text(1);
    e.name = r.text(2);
    e.title = r.text(3);
    e.dept = r.text(4);
    e.phone = r.text(5);
    e.primary = r.text(6);
    e.account = r.text(7);
    const std::string groups = r.text(8);
    const std::string extra = r.text(9);
    // A department naming the whole organisation becomes empty here, so later code can test for
    // emptiness alone.
    e.dept = specific_group_name(e.dept);
    e.groups = specific_groups(groups);
    e.extra = extra_object(extra);
    return e;
}

void write_json(json::Writer& w, const DirectoryEntry& e) {
    w.begin_object()
        .field("email", e.email)
        .field("kind", e.kind)
        .field("name", e.name)
        .field("title", e.title)
        .field("dept", e.dept)
        .field("phone", e.phone)
        .field("primary", e.primary)
        .field("account", e.account)
        .field("groups", e.groups)
        .field("extra", e.extra)
        .end_object();
}

// The address is compared as given. replace_directory stores addresses trimmed and lower-cased, so
// the caller should pass that form.
Result<std::optional<DirectoryEntry>> directory_entry(store::Store& store, std::string_view email) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT " + std::string(kEntryColumns) + " FROM directory WHERE email = ?1",
                                               {email}, DirectoryEntry::from_row));
    if (rows.empty()) return std::optional<DirectoryEntry>();
    return std::optional<DirectoryEntry>(std::move(rows.front()));
}

Result<std::optional<DirectoryEntry>> directory_person_of_any(store::Store& store,
                                                              const std::vector<std::string>& emails) {
    for (const auto& email : emails) {
        VRK_TRY_ASSIGN(auto entry, directory_entry(store, email));
        // An address that belongs to a service does not end the search; the next address is tried.
        if (entry && entry->kind == "person") return entry;
    }
    return std::optional<DirectoryEntry>();
}

Result<std::vector<DirectoryEntry>> list_directory(store::Store& store) {
    auto conn = store.lock();
    return conn->query_rows("SELECT " + std::string(kEntryColumns) + " FROM directory ORDER BY name", {},
                            DirectoryEntry::from_row);
}

Result<std::int64_t> directory_updated_at(store::Store& store) {
    auto conn = store.lock();
    // MAX over an empty table yields one row holding NULL, which COALESCE turns into 0, so there
    // is always a row to read.
    return conn->query_row("SELECT COALESCE(MAX(updated_at), 0) FROM directory", {},
                           [](const store::Row& r) { return r.integer(0); });
}

std::string specific_group_name(std::string_view name) {
    const std::string_view trimmed = text::trim(name);
    // Compared with the lower-cased name as a whole, so new items must be lower-case. "All
    // Employees" is dropped, while "All employees of Sales" stays.
    static constexpr std::array<std::string_view, 4> kWholeOrganisation = {"все", "all employees", "организация",
                                                                           "все сотрудники"};
    const std::string lowered = text::to_lower(trimmed);
    for (auto whole : kWholeOrganisation)
        if (lowered == whole) return {};
    return std::string(trimmed);
}

std::string directory_subtitle(const DirectoryEntry& entry) {
    std::string line;
    join_part(line, text::trim(entry.title));
    // Cleaned again because an entry need not come from from_row; for one that does, the result is
    // the same.
    join_part(line, specific_group_name(entry.dept));
    return line;
}

std::string position_line(const DirectoryEntry* entry, std::string_view title, std::string_view org) {
    if (entry && entry->kind == "person") {
        std::string line = directory_subtitle(*entry);
        // The directory's line is taken without a plausibility check. A person entry with neither
        // title nor department falls through to the passed texts, as a service or a null entry
        // does.
        if (!line.empty()) return line;
    }
    std::string line;
    const std::string_view role = text::trim(title);
    // The role and the organisation are judged separately, so an implausible role still lets the
    // organisation stand alone.
    if (!role.empty() && is_plausible_role(role)) join_part(line, role);
    const std::string_view company = text::trim(org);
    if (!company.empty() && is_plausible_org(company)) join_part(line, company);
    return line;
}

}  // namespace vrk::persons
