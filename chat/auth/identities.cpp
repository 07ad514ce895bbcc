/*
 * Turns chat user ids into mail addresses or names by cutting the text at its marks.
 * user_id_to_email does the parsing; the short name and the internal check build on it, and each
 * treats a missing address in its own way.
 */
#include "chat/auth/identities.hpp"

#include "core/mail/address_domains.hpp"

namespace vrk::chat {

std::optional<std::string> user_id_to_email(std::string_view user_id) {
    if (!user_id.starts_with('@')) return std::nullopt;
    std::string_view local = user_id.substr(1);
    local = local.substr(0, local.find(':'));
    const std::size_t eq = local.rfind('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view domain = local.substr(eq + 1);
    local = local.substr(0, eq);
    if (local.empty() || domain.find('.') == std::string_view::npos) return std::nullopt;
    return std::string(local) + "@" + std::string(domain);
}

std::string user_id_short_name(std::string_view user_id) {
    if (auto email = user_id_to_email(user_id)) return *email;
    while (user_id.starts_with('@')) user_id.remove_prefix(1);
    return std::string(user_id.substr(0, user_id.find(':')));
}

std::string user_id_local_part(std::string_view user_id) {
    // Strips one "@" where the short name strips them all: "@@bot:x" gives "@bot" here.
    if (user_id.starts_with('@')) user_id.remove_prefix(1);
    return std::string(user_id.substr(0, user_id.find(':')));
}

bool user_id_is_internal(std::string_view user_id, const std::vector<std::string>& domains) {
    const auto email = user_id_to_email(user_id);
    return !email || mail::address_in_domains(*email, domains);
}

}  // namespace vrk::chat
