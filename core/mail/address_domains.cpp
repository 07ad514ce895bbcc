/*
 * Reduces an address to a bare lower-case form and looks for an entry equal to either its domain
 * or the whole of it.
 */
#include "core/mail/address_domains.hpp"

#include <algorithm>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

bool address_in_domains(std::string_view address, const std::vector<std::string>& domains) {
    std::string_view bare = text::trim(address);
    while (bare.starts_with('<')) bare.remove_prefix(1);
    while (bare.ends_with('>')) bare.remove_suffix(1);
    const std::string folded = text::to_lower(bare);
    // Searching from the end takes the text after the last "@" as the domain.
    const std::size_t at = folded.rfind('@');
    if (at == std::string::npos) return false;
    const std::string_view domain = std::string_view(folded).substr(at + 1);
    return std::ranges::any_of(domains, [&](const std::string& entry) {
        const std::string_view wanted = entry.find('@') != std::string::npos ? std::string_view(folded) : domain;
        return text::equal_ignoring_ascii_case(wanted, entry);
    });
}

}  // namespace vrk::mail
