// Reading an autoconfig document (the XML a mail domain publishes about its
// servers): its first usable IMAP server over TLS and its best SMTP server.
// The document is read with a few fixed patterns, not a full XML reader,
// because only these elements ever matter. Fetching documents is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/autoconfig/discovered_servers.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::mail {

// The trimmed text of the first <tag>…</tag> (no attributes in the opening
// tag) of the fragment, or the empty text.
std::string autoconfig_tag_value(std::string_view fragment, std::string_view tag);

// An acceptable outgoing server of a document (SSL or STARTTLS, with a host).
struct OutgoingCandidate {
    std::string host;
    std::uint16_t port = 0;   // 0 when missing or unreadable
    std::string socket_type;  // upper case
};

// The document's acceptable outgoing servers, in document order.
std::vector<OutgoingCandidate> autoconfig_server_fields(std::string_view xml, std::string_view address,
                                                        std::string_view domain);

// The servers of the document: the first IMAP server with socketType SSL and
// a host, and the first SSL (else STARTTLS) outgoing server; caldav empty.
std::optional<Servers> parse_autoconfig_xml(std::string_view xml, std::string_view address, std::string_view domain);

// The document's answer for the address: servers normalised, source "ispdb",
// its displayShortName, and password false only for OAuth2-only documents.
std::optional<DiscoveredServers> autoconfig_servers(std::string_view xml, std::string_view address);

}  // namespace vrk::mail
