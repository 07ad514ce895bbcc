#include "core/mail/autoconfig/mail_address.hpp"

#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

std::optional<std::string> email_domain_lower(std::string_view address) {
    address = text::trim(address);
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view domain = text::trim(address.substr(at + 1));
    while (domain.ends_with('>')) domain.remove_suffix(1);
    std::string lowered = text::to_lower(domain);
    if (lowered.find('.') == std::string::npos) return std::nullopt;
    return lowered;
}

std::string expand_email_placeholders(std::string_view host_template, std::string_view address,
                                      std::string_view domain) {
    const std::string_view trimmed = text::trim(address);
    const std::string_view local = trimmed.substr(0, trimmed.find('@'));
    std::string host(host_template);
    host = text::replace_all(host, "%EMAILDOMAIN%", domain);
    host = text::replace_all(host, "%EMAILADDRESS%", trimmed);
    host = text::replace_all(host, "%EMAILLOCALPART%", local);
    return host;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace vrk::mail
