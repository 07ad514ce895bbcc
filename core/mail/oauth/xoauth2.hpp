// The initial response of the SASL mechanism XOAUTH2, by which IMAP and SMTP
// servers take an OAuth access token instead of a password. Only the text;
// when and how it is sent is each protocol's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::mail {

// Whether the text may stand as a field of the response: the fields are
// separated by 0x01, so a login or token holding one would forge another field.
bool xoauth2_field_allowed(std::string_view field);

// "user=" login 0x01 "auth=Bearer " token 0x01 0x01, in base64; nothing when
// the login or the token is not allowed as a field.
std::optional<std::string> xoauth2_initial_response(std::string_view login, std::string_view token);

}  // namespace vrk::mail
