/*
 * Rewrites one account's directory rows: the old ones go, then people with their further addresses
 * are written, then services, all in one transaction under one lock. Addresses are trimmed and
 * lower-cased on the way in, so different spellings meet in one row. The kind of insert decides
 * who wins a contested address: main addresses and services replace, further addresses yield. The
 * store's cache is dropped once the commit has gone through.
 */
#include "core/persons/directory_replace.hpp"

#include <string>

#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

std::string address_of(std::string_view email) { return text::to_lower(text::trim(email)); }

}  // namespace

Result<std::uint64_t> replace_directory(store::Store& store, std::string_view account_id,
                                        const Directory& directory, std::int64_t now) {
    std::uint64_t written = 0;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
        VRK_TRY(conn->execute("DELETE FROM directory WHERE account_id = ?1", {account_id}));
        // With an empty source the deletion alone is committed and the answer is 0.
        if (!directory.source.empty()) {
            for (const auto& person : directory.people) {
                const std::string address = address_of(person.email);
                // Skipping a person here skips the aliases too, as their rows would have no main
                // address to point to.
                if (address.find('@') == std::string::npos) continue;
                const std::string name(text::trim(person.name));
                const std::string title(text::trim(person.title));
                const std::string dept(text::trim(person.dept));
                const std::string phone(text::trim(person.phone));
                const std::string groups = json::to_json_text(person.groups);
                const std::string extra = json::to_json_text(person.extra);
                // ?1 fills both email and primary_email; this equality marks the main row and is
                // what directory_summary.cpp counts people by.
                VRK_TRY_ASSIGN(auto changed,
                               conn->execute("INSERT OR REPLACE INTO directory (email, account_id, kind, name, title, "
                                             "dept, phone, primary_email, updated_at, groups, extra)\n"
                                             "VALUES (?1, ?2, 'person', ?3, ?4, ?5, ?6, ?1, ?7, ?8, ?9)",
                                             {address, account_id, name, title, dept, phone, now, groups, extra}));
                written += changed;
                for (const auto& alias : person.aliases) {
                    const std::string further = address_of(alias);
                    if (further.find('@') == std::string::npos || further == address) continue;
                    // The alias row repeats the person's data and points to the main address. If A
                    // lists b@x as an alias and B has it as main address, B keeps the row in
                    // either order: B's insert replaces an earlier alias row, and a later alias
                    // insert is ignored.
                    VRK_TRY(conn->execute("INSERT OR IGNORE INTO directory (email, account_id, kind, name, title, "
                                          "dept, phone, primary_email, updated_at, groups, extra)\n"
                                          "VALUES (?1, ?2, 'person', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                                          {further, account_id, name, title, dept, phone, address, now, groups, extra}));
                }
            }
            for (const auto& service : directory.services) {
                const std::string address = address_of(service.email);
                if (address.find('@') == std::string::npos) continue;
                // Services come last, so one takes over a person's row of the same address. Its
                // kind is stored in the title column.
                VRK_TRY_ASSIGN(auto changed,
                               conn->execute("INSERT OR REPLACE INTO directory (email, account_id, kind, name, title, "
                                             "dept, phone, primary_email, updated_at)\n"
                                             "VALUES (?1, ?2, 'service', ?3, ?4, '', '', ?1, ?5)",
                                             {address, account_id, std::string(text::trim(service.name)),
                                              std::string(text::trim(service.kind)), now}));
                written += changed;
            }
        }
        VRK_TRY(tx.commit());
    }
    // Done after the commit, because a cache cleared earlier could be filled again from the old
    // rows.
    store.clear_store_cache();
    return written;
}

}  // namespace vrk::persons
