/*
 * Classifies addresses by lookups in an index the caller passes in, which is only read. An address
 * is trimmed and lower-cased into a directory key first; person_scope then folds the classes of
 * several addresses into one, with is_service_sender supplying the guess for those the directory
 * lacks. name_mirrors_address stands apart and compares plain texts without the index.
 */
#include "core/persons/address_classes.hpp"

#include <algorithm>

#include "core/persons/service_sender.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

std::string normalised(std::string_view address) { return text::to_lower(text::trim(address)); }

}  // namespace

std::string_view classify_address_kind(const OrgIndex& index, std::string_view address, bool assume_service) {
    const std::string key = normalised(address);
    if (auto entry = index.directory.find(key); entry != index.directory.end()) {
        if (entry->second.kind == "service") return "service";
        if (index.colleagues.contains(key)) return "org";
        // The domain is that of the main address, not of the one asked about, so an alias on an
        // outside domain can still be "org".
        return index.domains.contains(std::string(address_domain(entry->second.primary))) ? "org" : "external";
    }
    if (assume_service) return "service";
    return index.domains.contains(std::string(address_domain(key))) ? "org" : "external";
}

const DirectoryEntry* lookup_person_by_address(const OrgIndex& index, std::string_view address) {
    auto entry = index.directory.find(normalised(address));
    return entry != index.directory.end() && entry->second.kind == "person" ? &entry->second : nullptr;
}

bool name_mirrors_address(std::string_view name, std::string_view address) {
    std::string n = text::to_lower(text::trim(name));
    if (n.empty()) return true;
    std::string local = text::to_lower(address.substr(0, address.find('@')));
    if (n.find(' ') != std::string::npos) return false;
    if (n == local || n == text::to_lower(address)) return true;
    const auto bare = [](std::string& s) { std::erase_if(s, [](char c) { return c == '.' || c == '_' || c == '-'; }); };
    // Both sides lose their separators: the name "North_Desk" and the local part "north.desk" both
    // become "northdesk".
    bare(n);
    bare(local);
    return n == local;
}

std::string lookup_address_field(const OrgIndex& index, std::string_view address) {
    std::string key = normalised(address);
    if (auto entry = index.directory.find(key); entry != index.directory.end() && !entry->second.primary.empty())
        return entry->second.primary;
    return key;
}

std::string person_scope(const OrgIndex& index, const std::vector<std::string>& addresses, std::string_view name,
                         std::int64_t sent, std::string_view category) {
    if (category == "сервис") return "service";
    if (addresses.empty()) return "external";
    // The service guess is off here: with it on, an unknown address on an organisation domain
    // would answer "service" before its domain is looked at.
    if (std::ranges::any_of(addresses, [&](const std::string& a) { return classify_address_kind(index, a, false) == "org"; }))
        return "org";
    // all_of is true for an empty list, which the early return above rules out.
    const bool all_services = std::ranges::all_of(addresses, [&](const std::string& a) {
        return classify_address_kind(index, a, is_service_sender(a, name, sent)) == "service";
    });
    return all_services ? "service" : "external";
}

}  // namespace vrk::persons
