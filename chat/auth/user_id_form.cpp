/*
 * Checks an id from the outside in: total length, sigil, the first colon, the local part, then the
 * server name, stopping at the first fault. The server name is split again into a host and an
 * optional port, and the small predicates judge those pieces by their characters and length.
 * Nothing is looked up or normalised.
 */
#include "chat/auth/user_id_form.hpp"

#include <cctype>

namespace vrk::chat {
namespace {

// Matrix identifiers are at most 255 bytes, sigil and server name included.
constexpr std::size_t kMaxIdentifierBytes = 255;

bool is_digits(std::string_view s) {
    // Without this an empty port, as in "host:", would pass the loop.
    if (s.empty()) return false;
    // The cast matters: isdigit is undefined for the negative values a signed char gives above
    // 0x7f.
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Judged by length alone: "8448" and "99999" pass, "100000" does not.
bool is_port(std::string_view s) { return is_digits(s) && s.size() <= 5; }

bool is_ipv6_literal(std::string_view s) {
    // Three characters at least, so "[]" is refused.
    if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
    for (char c : s.substr(1, s.size() - 2))
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
}

// A DNS name or an IPv4 address: letters, digits, "-" and ".".
bool is_host_name(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

bool is_server_name(std::string_view s) {
    std::string_view host = s;
    // Brackets come first, because the colons inside "[::1]:8448" would otherwise be taken for the
    // start of the port.
    if (s.starts_with('[')) {
        const std::size_t close = s.find(']');
        if (close == std::string_view::npos) return false;
        host = s.substr(0, close + 1);
        const std::string_view rest = s.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) return false;
        return is_ipv6_literal(host);
    }
    if (const std::size_t colon = s.find(':'); colon != std::string_view::npos) {
        host = s.substr(0, colon);
        if (!is_port(s.substr(colon + 1))) return false;
    }
    return is_host_name(host);
}

}  // namespace

Status check_user_id(std::string_view id) {
    if (id.size() > kMaxIdentifierBytes) return CoreError::chat("identifier exceeds 255 bytes");
    if (!id.starts_with('@')) return CoreError::chat("missing leading `@` symbol");
    const std::size_t colon = id.find(':');
    if (colon == std::string_view::npos) return CoreError::chat("missing delimiting colon");
    // The id starts with "@", so the colon is at index 1 or later and the length cannot wrap.
    // "@ann:host:8448" gives "ann" here and "host:8448" as the server name.
    const std::string_view local = id.substr(1, colon - 1);
    if (local.empty()) return CoreError::chat("localpart is empty");
    for (char c : local)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
            return CoreError::chat("localpart contains invalid characters");
    if (!is_server_name(id.substr(colon + 1)))
        return CoreError::chat("server name is not a valid IP address or domain name");
    return {};
}

}  // namespace vrk::chat
