/*
 * Writes a discovery answer as one JSON object, with the servers nested as a value of their own.
 */
#include "core/mail/autoconfig/discovered_servers.hpp"

#include "core/json/writer.hpp"

namespace vrk::mail {

void write_json(json::Writer& w, const DiscoveredServers& found) {
    w.begin_object()
        .field("servers", found.servers)
        .field("source", found.source)
        .field("name", found.name)
        .field("password", found.password)
        .end_object();
}

}  // namespace vrk::mail
