/*
 * Picks mail servers out of autoconfig XML with regular expressions. autoconfig_servers takes the
 * domain from the address and hands over to parse_autoconfig_xml, which scans the incoming blocks
 * itself and gets the outgoing ones from autoconfig_server_fields. Both cut the document up with
 * blocks and read single elements with autoconfig_tag_value. A document has to yield an IMAP and
 * an SMTP server, otherwise there is no answer.
 */
#include "core/mail/autoconfig/autoconfig_document.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/mail/autoconfig/mail_address.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/pattern.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

const text::Pattern& incoming_blocks() {
    // Compiled once, on first use. The (?s) lets the dot cross line breaks, and the lazy group
    // stops at the nearest closing tag, so two neighbouring servers do not merge into one block.
    static const text::Pattern pattern(R"((?s)<incomingServer[^>]*type="imap"[^>]*>(.*?)</incomingServer>)");
    return pattern;
}

const text::Pattern& outgoing_blocks() {
    static const text::Pattern pattern(R"((?s)<outgoingServer[^>]*type="smtp"[^>]*>(.*?)</outgoingServer>)");
    return pattern;
}

// The inner text of every block, in document order, without overlaps.
std::vector<std::string_view> blocks(const text::Pattern& pattern, std::string_view xml) {
    // The views point into xml, so they are valid only as long as its text lives.
    std::vector<std::string_view> found;
    std::size_t from = 0;
    while (from < xml.size()) {
        const std::string_view rest = xml.substr(from);
        const auto match = pattern.first_match(rest);
        if (!match) break;
        if (auto inner = match->group(rest, 1)) found.push_back(*inner);
        // The match position counts from the start of rest, hence the addition. Moving by at least
        // one byte keeps an empty match from looping forever.
        from += std::max<std::size_t>(match->end(), 1);
    }
    return found;
}

// A decimal port, "+" allowed in front; nothing for anything else.
std::optional<std::uint16_t> read_port(std::string_view text) {
    // std::from_chars accepts no plus sign, so it is removed first. "+587" gives 587, while "587x"
    // fails the end check and "70000" is out of range for sixteen bits.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return port;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string autoconfig_tag_value(std::string_view fragment, std::string_view tag) {
    const std::string source =
        "(?s)<" + std::string(tag) + R"(>\s*(.*?)\s*</)" + std::string(tag) + ">";
    try {
        const text::Pattern pattern(source);
        const auto match = pattern.first_match(fragment);
        if (!match) return {};
        const auto value = match->group(fragment, 1);
        return value ? std::string(text::trim(*value)) : std::string();
    } catch (const std::logic_error&) {
        return {};  // a tag that makes no pattern names no element
    }
}

std::vector<OutgoingCandidate> autoconfig_server_fields(std::string_view xml, std::string_view address,
                                                        std::string_view domain) {
    std::vector<OutgoingCandidate> candidates;
    for (std::string_view block : blocks(outgoing_blocks(), xml)) {
        OutgoingCandidate c;
        c.host = expand_email_placeholders(autoconfig_tag_value(block, "hostname"), address, domain);
        // Zero marks a port still to be chosen, since the default depends on the socket type;
        // parse_autoconfig_xml fills it in for the server it picks.
        c.port = read_port(autoconfig_tag_value(block, "port")).value_or(0);
        c.socket_type = text::ascii_upper(autoconfig_tag_value(block, "socketType"));
        if (!c.host.empty() && (c.socket_type == "SSL" || c.socket_type == "STARTTLS")) {
            candidates.push_back(std::move(c));
        }
    }
    return candidates;
}

std::optional<Servers> parse_autoconfig_xml(std::string_view xml, std::string_view address, std::string_view domain) {
    std::optional<std::pair<std::string, std::uint16_t>> imap;
    for (std::string_view block : blocks(incoming_blocks(), xml)) {
        // IMAP is spoken over TLS from the first byte only; STARTTLS and plain are passed over.
        if (text::ascii_upper(autoconfig_tag_value(block, "socketType")) != "SSL") continue;
        std::string host = expand_email_placeholders(autoconfig_tag_value(block, "hostname"), address, domain);
        // A block without a host does not end the search; a later one may still serve.
        if (host.empty()) continue;
        imap.emplace(std::move(host), read_port(autoconfig_tag_value(block, "port")).value_or(993));
        break;
    }
    if (!imap) return std::nullopt;

    auto candidates = autoconfig_server_fields(xml, address, domain);
    if (candidates.empty()) return std::nullopt;
    // The sort is stable, so servers of one socket type keep their document order: STARTTLS a, SSL
    // b, SSL c becomes b, c, a, and b is used.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.socket_type == "SSL" && b.socket_type != "SSL";
    });
    OutgoingCandidate& smtp = candidates.front();
    if (smtp.port == 0) smtp.port = smtp.socket_type == "SSL" ? 465 : 587;
    return Servers{imap->first, imap->second, smtp.host, smtp.port, ""};
}

std::optional<DiscoveredServers> autoconfig_servers(std::string_view xml, std::string_view address) {
    const auto domain = email_domain_lower(address);
    if (!domain) return std::nullopt;
    const auto servers = parse_autoconfig_xml(xml, address, *domain);
    if (!servers) return std::nullopt;
    // Both searches cover the whole document and match the exact spelling. One
    // "password-cleartext" anywhere keeps passwords allowed, and so does a document that names
    // neither method.
    const bool oauth_only =
        contains(xml, "<authentication>OAuth2</authentication>") && !contains(xml, "password-cleartext");
    return DiscoveredServers{servers->normalized(), "ispdb", autoconfig_tag_value(xml, "displayShortName"),
                             !oauth_only};
}

}  // namespace vrk::mail
