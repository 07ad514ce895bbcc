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
        return index.domains.contains(std::string(address_domain(entry->second.primary))) ? "org" : "external";
    }
    if (assume_service) return "service";
    return index.domains.contains(std::string(address_domain(key))) ? "org" : "external";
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
    if (std::ranges::any_of(addresses, [&](const std::string& a) { return classify_address_kind(index, a, false) == "org"; }))
        return "org";
    const bool all_services = std::ranges::all_of(addresses, [&](const std::string& a) {
        return classify_address_kind(index, a, is_service_sender(a, name, sent)) == "service";
    });
    return all_services ? "service" : "external";
}

}  // namespace vrk::persons
