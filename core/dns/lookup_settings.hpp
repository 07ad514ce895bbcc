// Where the lookups of this folder ask and how long they wait. The defaults are
// the program's; tests replace the name servers, the DNS-over-HTTPS endpoints
// and the routes to loopback servers, and shorten the waits.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/dns/resolver.hpp"
#include "core/dns/web_fetch.hpp"

namespace vrk::dns {

struct LookupSettings {
    ResolverConfig resolver;
    // The whole of one question to the resolver.
    std::chrono::milliseconds dns_deadline{5000};
    // Public DNS-over-HTTPS endpoints of the JSON form, asked in this order.
    std::vector<std::string> doh_endpoints = {"https://dns.google/resolve", "https://cloudflare-dns.com/dns-query"};
    std::chrono::milliseconds doh_timeout{5000};
    // Each request for a well-known document of the chat service.
    std::chrono::milliseconds well_known_timeout{4000};
    WebAccess web;
};

}  // namespace vrk::dns
