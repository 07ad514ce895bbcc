// The sources are asked one after another, never two at once: a domain that
// answers nothing costs the sum of the limits, and the first useful answer
// ends the search.
#include "core/mail/autoconfig/server_discovery.hpp"

#include <variant>

#include "core/dns/mail_exchangers.hpp"
#include "core/dns/web_fetch.hpp"
#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/mail/autoconfig/autoconfig_document.hpp"
#include "core/mail/autoconfig/autoconfig_fetch.hpp"
#include "core/mail/autoconfig/isp_table.hpp"
#include "core/mail/autoconfig/mail_address.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

std::vector<std::string> org_server_list(const std::vector<std::string>& addresses) {
    std::vector<std::string> list;
    for (const auto& address : addresses) {
        std::string_view trimmed = text::trim(address);
        while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
        // The comparison comes after trimming, so entries that differ only in blanks or end
        // slashes count as equal.
        if (trimmed.empty() || (!list.empty() && list.back() == trimmed)) continue;
        list.emplace_back(trimmed);
    }
    return list;
}

std::optional<DiscoveredServers> org_mail_settings(std::string_view server, std::string_view address,
                                                   std::string_view domain, const std::vector<std::string>& mx,
                                                   const DiscoverySettings& settings) {
    // Trimmed here as well because this function can be called directly, without
    // org_server_list().
    std::string_view base = text::trim(server);
    while (base.ends_with('/')) base.remove_suffix(1);
    json::Writer body;
    body.begin_object().field("domain", domain).field("mx", mx).end_object();
    auto outcome = dns::web_post_json(std::string(base) + "/v1/mailconfig", {}, body.take(), settings.org_timeout,
                                      settings.lookup.web);
    // An outcome that holds no WebAnswer gives a null pointer, which ends as "nothing", just like
    // a status outside 200 to 299.
    const auto* answer = std::get_if<dns::WebAnswer>(&outcome);
    if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
    auto value = json::parse_strict(answer->body);
    if (!value || !value->is_object()) return std::nullopt;
    // An answer without "xml", or with a null there, means that this server has no settings to
    // offer, and the caller moves on to the next.
    const auto xml = value->find("xml");
    if (xml == value->end() || !xml->is_string()) return std::nullopt;
    return autoconfig_servers(xml->get_ref<const std::string&>(), address);
}

Result<DiscoveredServers> discover_mail_servers(std::string_view address, const std::vector<std::string>& org_servers,
                                                const DiscoverySettings& settings) {
    const auto domain = email_domain_lower(address);
    // This is the one error returned here; it comes before any request is sent.
    if (!domain) return CoreError::auth("введите адрес целиком: имя@домен");
    // The table goes first because it needs no network.
    if (auto known = known_domain_servers(address)) return std::move(*known);
    if (auto documented = fetch_autoconfig(address, {settings.autoconfig_timeout, settings.lookup.web}))
        return std::move(*documented);
    // The lookup waits until the table and the documents have both failed, so common domains never
    // pay for it.
    const std::vector<std::string> mx = dns::lookup_mx(*domain, settings.lookup);
    if (auto hosted = servers_from_mx(address, mx)) return std::move(*hosted);
    // The MX hosts of the first lookup go to the organisation servers too:
    // asking the resolver again could only cost time.
    for (const auto& server : org_server_list(org_servers))
        if (auto known = org_mail_settings(server, address, *domain, mx, settings)) return std::move(*known);
    // Reached when every source was empty-handed, so an address with a domain always gets an
    // answer: firma.ru gives mail.firma.ru, which is not tried out here.
    return guess_servers(*domain);
}

}  // namespace vrk::mail
