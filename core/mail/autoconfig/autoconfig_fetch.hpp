// Asking a mail domain for its autoconfig document over https, at the three
// addresses where domains publish it, for the discovery of a custom
// mailbox's servers. Blocking: run it off the asynchronous workers.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/dns/web_fetch.hpp"
#include "core/mail/autoconfig/discovered_servers.hpp"

namespace vrk::mail {

struct AutoconfigFetch {
    std::chrono::milliseconds timeout{6000};  // each request, in all
    dns::WebAccess web;
};

// The servers of the first document that names an IMAP and an SMTP server,
// asked at "autoconfig.<domain>", "<domain>/.well-known/autoconfig" and
// "mail.<domain>": the CalDAV address is taken as "https://" + the IMAP host,
// source "autoconfig". Nothing when the address has no domain or no document
// serves; failures of single requests are passed over.
std::optional<DiscoveredServers> fetch_autoconfig(std::string_view address, const AutoconfigFetch& fetch = {});

}  // namespace vrk::mail
