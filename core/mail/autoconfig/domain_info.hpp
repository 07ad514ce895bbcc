// What kind of mailbox an address is, before it is added: its provider and
// how that was decided, the domain's MX hosts, the organisation's service for
// the domain and whether the servers take a password. The front end offers
// the fitting sign-in from it; nothing is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dns/lookup_settings.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::mail {

struct DomainInfo {
    std::string provider;  // "gmail", "yandex", "mailru" or "custom"
    std::string source;    // "domain", "mx", "ispdb" or empty
    std::vector<std::string> mx;
    std::string vorna;    // the organisation service's base address, or empty
    std::string service;  // the provider's name in the built-in table, or empty
    bool password = true;
    bool operator==(const DomainInfo&) const = default;
};

// {"provider","source","mx","vorna","service","password"}
void write_json(json::Writer& w, const DomainInfo& info);

// "gmail", "yandex" or "mailru" for one of their twelve consumer domains
// (exact, lower-case), nothing otherwise.
std::optional<std::string> consumer_domain_provider(std::string_view domain);

// A consumer domain is answered without a request; otherwise the MX hosts
// and the organisation's service are looked up at the same time. An address
// without a domain fails with the authorisation error "адрес без домена";
// nothing else fails. Blocking.
Result<DomainInfo> mail_domain_info(std::string_view address, const dns::LookupSettings& settings = {});

}  // namespace vrk::mail
