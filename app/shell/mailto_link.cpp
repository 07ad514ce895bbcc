/*
 * Reads a mailto link into the fields of a letter. The query is cut at "&" and "=" before
 * percent-decoding, so an escaped "%26" stays inside its value. Addresses are split after
 * decoding, so "%2C" separates two recipients just as a plain comma does. Repeated address fields
 * add up, while a later subject or body replaces the earlier one; unknown keys are ignored.
 */
#include "app/shell/mailto_link.hpp"

#include <string>
#include <vector>

#include "core/text/ascii_case.hpp"
#include "core/text/percent_encoding.hpp"
#include "core/text/replace.hpp"

namespace vrk::shell {
namespace {

constexpr std::string_view kScheme = "mailto:";

// Adds the addresses of one value to a ", "-joined list, dropping empty ones.
void add_addresses(std::string& list, std::string_view value) {
    std::size_t start = 0;
    // An empty value, or one ending in a separator, takes one last round with an empty part, which
    // is dropped. "a;, b" becomes "a, b".
    while (start <= value.size()) {
        const std::size_t end = value.find_first_of(",;", start);
        std::string_view part = value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (!part.empty()) {
            if (!list.empty()) list += ", ";
            list += part;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace

std::optional<MailtoLink> read_mailto_link(std::string_view link) {
    if (link.size() < kScheme.size() || !text::equal_ignoring_ascii_case(link.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    link.remove_prefix(kScheme.size());
    MailtoLink out;
    const std::size_t ask = link.find('?');
    add_addresses(out.to, text::percent_decode(link.substr(0, ask)));
    if (ask == std::string_view::npos) return out;
    std::string_view query = link.substr(ask + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const std::string key = text::ascii_lower(text::percent_decode(pair.substr(0, eq)));
        // A pair without "=" counts as a key with an empty value, so a bare "subject" clears a
        // subject read before it.
        const std::string value = eq == std::string_view::npos ? std::string() : text::percent_decode(pair.substr(eq + 1));
        if (key == "to") add_addresses(out.to, value);
        else if (key == "cc") add_addresses(out.cc, value);
        else if (key == "bcc") add_addresses(out.bcc, value);
        else if (key == "subject") out.subject = value;
        else if (key == "body") out.body = text::replace_all(value, "\r\n", "\n");
    }
    return out;
}

}  // namespace vrk::shell
