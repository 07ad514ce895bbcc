/*
 * Tries three https addresses of the mail domain in turn and answers with the first document that
 * parse_autoconfig_xml accepts. The requests run one after another, so a domain that never
 * responds can hold the caller for about three times the timeout.
 */
#include "core/mail/autoconfig/autoconfig_fetch.hpp"

#include <string>

#include "core/mail/autoconfig/autoconfig_document.hpp"
#include "core/mail/autoconfig/mail_address.hpp"
#include "core/text/percent_encoding.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

std::optional<DiscoveredServers> fetch_autoconfig(std::string_view address, const AutoconfigFetch& fetch) {
    const auto domain = email_domain_lower(address);
    if (!domain) return std::nullopt;
    // Encoding is needed because a "+" or "&" in the mailbox name would otherwise change the
    // meaning of the query.
    const std::string query = "?emailaddress=" + text::percent_encode(text::trim(address));
    const std::string urls[] = {
        "https://autoconfig." + *domain + "/mail/config-v1.1.xml" + query,
        "https://" + *domain + "/.well-known/autoconfig/mail/config-v1.1.xml" + query,
        "https://mail." + *domain + "/mail/config-v1.1.xml" + query,
    };
    for (const auto& url : urls) {
        const auto answer = dns::web_get(url, {}, fetch.timeout, fetch.web);
        if (!answer || answer->status < 200 || answer->status > 299) continue;
        auto servers = parse_autoconfig_xml(answer->body, address, *domain);
        if (!servers) continue;
        // Documents say nothing of calendars; the IMAP host is the usual place.
        servers->caldav = "https://" + servers->imap_host;
        // Unlike autoconfig_servers, this path reads neither a display name nor the authentication
        // methods.
        return DiscoveredServers{servers->normalized(), "autoconfig", "", true};
    }
    return std::nullopt;
}

}  // namespace vrk::mail
