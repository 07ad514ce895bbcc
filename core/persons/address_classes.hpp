// What an address is to the user, by the organisation index: a colleague's
// ("org"), a service's ("service") or an outsider's ("external"), and the main
// address that stands for an alias. Pure: no lock, no failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/persons/org_index.hpp"

namespace vrk::persons {

// A directory entry decides: "service" for a service row, "org" for a colleague
// or an entry whose main address is on an organisation domain, else
// "external". An address the directory does not know is "service" when
// `assume_service` is set, else "org" on an organisation domain, else "external".
std::string_view classify_address_kind(const OrgIndex& index, std::string_view address, bool assume_service);

// The directory person entry of the address (trimmed, lower-cased); none for
// an unknown address or a service entry.
const DirectoryEntry* lookup_person_by_address(const OrgIndex& index, std::string_view address);

// Whether the name says nothing beyond the address: blank, or one word equal to
// the address or its part before "@", in any letter case and whatever its
// ".", "_" and "-". A name with a space is a personal name.
bool name_mirrors_address(std::string_view name, std::string_view address);

// The trimmed, lower-cased address, or the main address (as stored) that the
// directory gives for it.
std::string lookup_address_field(const OrgIndex& index, std::string_view address);

// A person's or contact's class: "service" for the category "сервис";
// "external" without addresses; "org" when any address is the organisation's;
// "service" when every address is a service's; else "external".
std::string person_scope(const OrgIndex& index, const std::vector<std::string>& addresses, std::string_view name,
                         std::int64_t sent, std::string_view category);

}  // namespace vrk::persons
