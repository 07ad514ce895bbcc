/*
 * Builds the XOAUTH2 login text, refusing a login or token that contains the separator byte.
 */
#include "core/mail/oauth/xoauth2.hpp"

#include "core/text/base64.hpp"

namespace vrk::mail {

bool xoauth2_field_allowed(std::string_view field) { return field.find('\x01') == std::string_view::npos; }

std::optional<std::string> xoauth2_initial_response(std::string_view login, std::string_view token) {
    if (!xoauth2_field_allowed(login) || !xoauth2_field_allowed(token)) return std::nullopt;
    std::string text = "user=";
    text += login;
    // The literal is split because a hex escape takes in every hex digit after it, here the "a" of
    // "auth".
    text += "\x01" "auth=Bearer ";
    text += token;
    text += "\x01\x01";
    return text::base64_encode(text);
}

}  // namespace vrk::mail
