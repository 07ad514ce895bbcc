// The built-in table of mail providers by mail domain, and the answers server
// discovery takes from it: by the address's own domain, by its MX host names,
// or, when nothing is known, a guess. No network here: fetching documents and
// MX records is the callers'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/mail/autoconfig/discovered_servers.hpp"

namespace vrk::mail {

struct IspEntry {
    std::string name;
    std::vector<std::string> domains;
    std::pair<std::string, std::uint16_t> imap;  // host (may hold placeholders), port
    std::pair<std::string, std::uint16_t> smtp;
    bool password = true;  // false: OAuth sign-in only
};

using IspIndex = std::unordered_map<std::string, IspEntry>;

// The index of a table document {"source":…,"entries":[…]}: each domain to the
// first entry that lists it. A document that cannot be read gives an empty index.
IspIndex build_isp_index(std::string_view document);

// The index of the table built into the program, made once on first use.
const IspIndex& builtin_isp_table();

// The entry's servers for this address (placeholders filled, normalised),
// source "ispdb", the entry's name as written.
DiscoveredServers isp_entry_servers(const IspEntry& entry, std::string_view address, std::string_view domain);

// The table's answer for the address's own domain (a sub-domain does not match).
std::optional<DiscoveredServers> known_domain_servers(std::string_view address,
                                                      const IspIndex& index = builtin_isp_table());

// The table's answer reached through the domain's MX host names, tried in the
// given order, each from its longest tail of labels to its last two; hosts are
// filled from the address's own domain.
std::optional<DiscoveredServers> servers_from_mx(std::string_view address, const std::vector<std::string>& mx_hosts,
                                                 const IspIndex& index = builtin_isp_table());

// "mail." + domain for both servers on 993 and 465, source "guess".
DiscoveredServers guess_servers(std::string_view domain);

// The table document built into the program.
std::string_view builtin_isp_document();

}  // namespace vrk::mail
