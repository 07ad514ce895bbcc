/*
 * Turns the built-in JSON document of providers into an index by domain and answers lookups from
 * it. read_entry and read_server check the shape of the data, build_isp_index assembles the index,
 * and builtin_isp_table keeps the one made from the built-in document. known_domain_servers looks
 * up the address's own domain and servers_from_mx the tails of its MX hosts; both finish in
 * isp_entry_servers. guess_servers uses no table and derives everything from the domain.
 */
#include "core/mail/autoconfig/isp_table.hpp"

#include <mutex>

#include "core/json/strict_parse.hpp"
#include "core/mail/autoconfig/mail_address.hpp"

namespace vrk::mail {
namespace {

bool read_server(const json::Value& v, std::pair<std::string, std::uint16_t>& out) {
    // The expected shape is a pair of host and port, such as ["imap.example.com", 993].
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_number_integer()) return false;
    const auto port = v[1].get<long long>();
    // The range is checked on the wide value, because casting 70000 to sixteen bits would quietly
    // give 4464.
    if (port < 0 || port > 65535) return false;
    out = {v[0].get<std::string>(), static_cast<std::uint16_t>(port)};
    return true;
}

bool read_entry(const json::Value& v, IspEntry& entry) {
    if (!v.is_object()) return false;
    const auto name = v.find("name");
    const auto domains = v.find("domains");
    const auto imap = v.find("imap");
    const auto smtp = v.find("smtp");
    const auto password = v.find("password");
    if (name == v.end() || domains == v.end() || imap == v.end() || smtp == v.end() || password == v.end()) {
        return false;
    }
    if (!name->is_string() || !domains->is_array() || !password->is_boolean()) return false;
    // From here on a failure can leave the entry partly filled; build_isp_index drops it together
    // with the whole document.
    entry.name = name->get<std::string>();
    for (const auto& d : *domains) {
        if (!d.is_string()) return false;
        entry.domains.push_back(d.get<std::string>());
    }
    entry.password = password->get<bool>();
    return read_server(*imap, entry.imap) && read_server(*smtp, entry.smtp);
}

}  // namespace

IspIndex build_isp_index(std::string_view document) {
    auto parsed = json::parse_strict(document);
    if (!parsed || !parsed->is_object()) return {};
    // "source" only records where the rows came from; the program never reads it.
    const auto entries = parsed->find("entries");
    if (entries == parsed->end() || !entries->is_array()) return {};
    std::vector<IspEntry> read;
    for (const auto& v : *entries) {
        IspEntry entry;
        if (!read_entry(v, entry)) return {};  // one bad entry makes the document unreadable
        read.push_back(std::move(entry));
    }
    IspIndex index;
    for (const auto& entry : read) {
        // try_emplace does not overwrite, so when two entries list the same domain the earlier one
        // in the document wins.
        for (const auto& domain : entry.domains) index.try_emplace(domain, entry);
    }
    return index;
}

const IspIndex& builtin_isp_table() {
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static safe between threads. An unreadable document would leave the index empty, and each
    // lookup in it would then find nothing.
    static const IspIndex index = build_isp_index(builtin_isp_document());
    return index;
}

DiscoveredServers isp_entry_servers(const IspEntry& entry, std::string_view address, std::string_view domain) {
    Servers servers{expand_email_placeholders(entry.imap.first, address, domain), entry.imap.second,
                    expand_email_placeholders(entry.smtp.first, address, domain), entry.smtp.second, ""};
    return DiscoveredServers{servers.normalized(), "ispdb", entry.name, entry.password};
}

std::optional<DiscoveredServers> known_domain_servers(std::string_view address, const IspIndex& index) {
    const auto domain = email_domain_lower(address);
    if (!domain) return std::nullopt;
    const auto found = index.find(*domain);
    if (found == index.end()) return std::nullopt;
    return isp_entry_servers(found->second, address, *domain);
}

std::optional<DiscoveredServers> servers_from_mx(std::string_view address, const std::vector<std::string>& mx_hosts,
                                                 const IspIndex& index) {
    const auto domain = email_domain_lower(address);
    if (!domain) return std::nullopt;
    // Hosts are tried in the order given, and all tails of one host come before the next host, so
    // the first host with a known tail decides.
    for (std::string_view host : mx_hosts) {
        while (host.ends_with('.')) host.remove_suffix(1);
        // Tails from the longest down to the last two labels: "mx1.mail.example.com"
        // tries itself, "mail.example.com", then "example.com".
        std::size_t start = 0;
        for (;;) {
            const std::string_view tail = host.substr(start);
            const std::size_t dot = tail.find('.');
            if (dot == std::string_view::npos) break;  // a single label is never a candidate
            const auto found = index.find(std::string(tail));
            // Placeholders are filled with the address's own domain, not with the tail that
            // matched.
            if (found != index.end()) return isp_entry_servers(found->second, address, *domain);
            // The dot is counted from the start of the tail, so this drops exactly one label.
            start += dot + 1;
        }
    }
    return std::nullopt;
}

DiscoveredServers guess_servers(std::string_view domain) {
    // One host name stands for IMAP, SMTP and CalDAV alike; no request is made here to see whether
    // it exists, which is why the source says "guess".
    const std::string host = "mail." + std::string(domain);
    return DiscoveredServers{Servers{host, 993, host, 465, "https://" + host}, "guess", "", true};
}

}  // namespace vrk::mail
