// The mail exchangers of a domain, best first, and what they tell about who
// hosts its mail. Used by provider detection and server discovery of the mail
// account commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dns/lookup_settings.hpp"

namespace vrk::dns {

// Host names of the domain's MX records, lower-cased without the final ".",
// by preference then name. The system's name servers are asked first (one
// deadline for the whole question), DNS over HTTPS when they give nothing.
// Never fails (empty when nothing is found); blocking.
std::vector<std::string> lookup_mx(std::string_view domain, const LookupSettings& settings = {});

// "yandex", "gmail" or "mailru" when the first host that ends in one of the
// providers' mail domains (a bare provider domain does not count) names one.
std::optional<std::string> provider_from_mx(const std::vector<std::string>& hosts);

}  // namespace vrk::dns
