// A single forward scan that copies the HTML once; data addresses are made the
// first time their id is met and kept for the next reference to it.
#include "core/mail/parse/cid_addresses.hpp"

#include <unordered_map>

namespace vrk::mail {
namespace {

constexpr std::string_view kScheme = "cid:";

// Characters that can go on a content id in an HTML attribute; a quote, a
// blank, ">" or ")" ends the address.
bool continues_content_id(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&*+-/=?^_`{|}~.@").find(c) != std::string_view::npos;
}

}  // namespace

void embed_cid_addresses(std::string& html, const DataAddressOf& data_address_of, std::size_t max_html_bytes) {
    std::unordered_map<std::string, std::optional<std::string>> made;
    std::string out;
    std::size_t copied = 0;  // html before this is in `out` already
    std::size_t grown = html.size();
    for (std::size_t at = html.find(kScheme); at != std::string::npos; at = html.find(kScheme, at)) {
        std::size_t end = at + kScheme.size();
        while (end < html.size() && continues_content_id(html[end])) ++end;
        const std::string id = html.substr(at + kScheme.size(), end - at - kScheme.size());
        at = end;
        if (id.empty()) continue;
        auto found = made.find(id);
        if (found == made.end()) found = made.emplace(id, data_address_of(id)).first;
        const std::optional<std::string>& data_address = found->second;
        if (!data_address) continue;
        const std::size_t address_size = kScheme.size() + id.size();
        if (grown - address_size + data_address->size() > max_html_bytes) continue;
        grown = grown - address_size + data_address->size();
        if (out.empty()) out.reserve(html.size());
        out.append(html, copied, end - address_size - copied);
        out += *data_address;
        copied = end;
    }
    if (copied == 0) return;
    out.append(html, copied, std::string::npos);
    html = std::move(out);
}

}  // namespace vrk::mail
