// Finding the servers of a mailbox on a domain of its own, before it is
// added: the built-in provider table, the domain's autoconfig documents, its
// MX hosts, a guess, and when nothing better was found the mail settings the
// organisation servers keep. Nothing fails for want of a network: every
// failed or slow answer counts as none. Which organisation servers the
// application knows is the caller's to say.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/dns/lookup_settings.hpp"
#include "core/error/result.hpp"
#include "core/mail/autoconfig/discovered_servers.hpp"

namespace vrk::mail {

struct DiscoverySettings {
    // MX questions and the web access of every request (tests route names to
    // loopback servers here).
    dns::LookupSettings lookup;
    // Each autoconfig request, in all: three addresses are tried in turn.
    std::chrono::milliseconds autoconfig_timeout{6000};
    // Each organisation server's answer, in all.
    std::chrono::milliseconds org_timeout{20000};
};

// The servers of the address, asked one source after another: the table by
// domain, the autoconfig documents, the table by MX host, else the guess
// ("mail." + domain), which the first organisation server that knows the
// domain ("/v1/mailconfig") replaces. An address without a domain fails with
// the authorisation error "введите адрес целиком: имя@домен". Blocking: at
// most about 18 s for the documents and the organisation limit per server,
// besides the MX lookup.
Result<DiscoveredServers> discover_mail_servers(std::string_view address, const std::vector<std::string>& org_servers,
                                                const DiscoverySettings& settings = {});

// The organisation server's settings for the domain: POST to the server (its
// blanks and trailing "/" removed) + "/v1/mailconfig" of {"domain", "mx"};
// the answer's "xml" read as an autoconfig document (source "ispdb", no
// CalDAV address). Nothing for any failure.
std::optional<DiscoveredServers> org_mail_settings(std::string_view server, std::string_view address,
                                                   std::string_view domain, const std::vector<std::string>& mx,
                                                   const DiscoverySettings& settings);

// The organisation server list as discovery asks it: blanks and trailing "/"
// trimmed, empty entries dropped, an entry equal to the one just before it
// dropped.
std::vector<std::string> org_server_list(const std::vector<std::string>& addresses);

}  // namespace vrk::mail
