/*
 * Cuts mail addresses apart by plain text search, so that a sloppy form still yields a domain to
 * look up.
 */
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
    // Without "@" the search gives npos and the whole trimmed address counts as the local part.
    const std::string_view local = trimmed.substr(0, trimmed.find('@'));
    std::string host = text::replace_all(host_template, "%EMAILDOMAIN%", domain);
    host = text::replace_all(host, "%EMAILADDRESS%", trimmed);
    host = text::replace_all(host, "%EMAILLOCALPART%", local);
    return host;
}

}  // namespace vrk::mail
