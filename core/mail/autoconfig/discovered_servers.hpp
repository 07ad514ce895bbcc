// The answer of one step of mail-server discovery: the servers found, where
// they came from, the service's name and whether it takes passwords. The
// discovery command sends it to the front end as it is.
#pragma once

#include <string>

#include "core/mail/accounts/servers.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::mail {

struct DiscoveredServers {
    Servers servers;
    std::string source;     // "ispdb", "autoconfig" or "guess"
    std::string name;       // the service's short name; may be empty
    bool password = true;   // false: the service signs in by OAuth only

    bool operator==(const DiscoveredServers&) const = default;
};

// {"servers":{…},"source":…,"name":…,"password":…}
void write_json(json::Writer& w, const DiscoveredServers& found);

}  // namespace vrk::mail
