// Finding the organisation's chat and service server of a mail domain: the
// TXT record "_vorna.<domain>", the same over DNS over HTTPS, then the
// well-known documents on the mail domain. The answer becomes the base of
// sign-in requests, so only https addresses are ever accepted: DNS answers are
// not authenticated, and an http base would send tokens in the clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dns/lookup_settings.hpp"

namespace vrk::dns {

// The service's base URL (https, without a trailing "/"), or nothing. Never
// fails and logs nothing; blocking, at most about 23 seconds.
std::optional<std::string> discover_chat_service(std::string_view address, const LookupSettings& settings = {});

// Reads one TXT text as "v=vorna1; url=https://…": parts split at ";", each
// "key=value" (keys case-insensitive, the last of a key counts). A part
// without "=", a version other than vorna1 or an unacceptable URL gives nothing.
std::optional<std::string> txt_record_fields(std::string_view text, const WebAccess& access = {});

// The TXT text of a DNS-over-HTTPS datum: the contents of its quoted
// character-strings joined ("\"a\" \"b\"" → "ab"); an unquoted datum trimmed.
std::string txt_unquote(std::string_view datum);

}  // namespace vrk::dns
