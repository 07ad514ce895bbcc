// DNS over HTTPS in the JSON form of the public resolvers: the fallback when
// the system's name servers give nothing (blocked or broken networks).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dns/lookup_settings.hpp"

namespace vrk::dns {

// The "data" texts of the answer entries of type `record_type` ("MX" → 15,
// anything else → 16) from the first endpoint that gives at least one, in the
// answer's order; empty when none does. TXT data keep their double quotes.
// Never fails; blocking.
std::vector<std::string> doh_lookup(std::string_view name, std::string_view record_type,
                                    const LookupSettings& settings = {});

}  // namespace vrk::dns
