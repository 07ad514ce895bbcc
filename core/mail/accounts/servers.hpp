// Where one mail account's servers are: IMAP, SMTP and the CalDAV address of its
// calendars. Entered by the user for a custom provider, answered by server
// discovery, kept in account_servers. Connecting to them lives elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::mail {

struct Servers {
    static constexpr std::string_view kDecodingName = "Servers";

    std::string imap_host;
    std::uint16_t imap_port = 0;  // 0: the default, 993
    std::string smtp_host;
    std::uint16_t smtp_port = 0;  // 0: the default, 465
    std::string caldav;           // empty when the account has no calendars

    // Reads the command argument `servers`, given as null when absent: nothing
    // then, and the provider's built-in servers apply.
    static Result<std::optional<Servers>> from_arg(const json::Value& arg);

    // The form the account code works with: bare lower-case hosts, real ports,
    // a CalDAV address with its scheme and without a trailing "/".
    Servers normalized() const;

    void read(json::RecordReader& r);
    bool operator==(const Servers&) const = default;
};

void write_json(json::Writer& w, const Servers& servers);

// A host typed as a mail URL made bare: trimmed, every leading "imaps://" then
// every leading "smtps://" (exact case) removed, trailing "/" removed,
// lower-cased.
std::string strip_mail_url_scheme(std::string_view host);

// The name set-up and discovery know the normalisation by.
inline Servers normalize_servers(const Servers& servers) { return servers.normalized(); }

}  // namespace vrk::mail
