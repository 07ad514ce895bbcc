// Small lookups other parts of the shell ask of the application state's
// organisation map: an account's session, the organisation server to call for
// it, the distinct servers, the support address, the domain rule of a space and
// the detail level of shared busy times. The map is only read here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_state.hpp"

namespace vrk::shell {

// Used when neither an organisation nor the environment names a support address.
inline constexpr const char* kBuiltInSupportAddress = "support@ostrel.ru";

// What a call to an organisation server on behalf of one session needs: the
// service's base address (trimmed, without trailing "/"), the bearer token and
// the mailbox known to the organisation.
struct OrgConnection {
    std::string base;
    std::string token;  // a secret
    std::string email;
    bool operator==(const OrgConnection&) const = default;
};

// Nothing when the session's token or service is empty.
std::optional<OrgConnection> org_connection_of(const secrets::OrgSession& session);

// A copy of the account's session.
std::optional<secrets::OrgSession> org_for_account(const AppState& state, std::string_view account_id);

// With an account: only that account's own "personal" or "space" session is
// used; another organisation's server is never taken in its place, since the
// account's data would then go to that organisation. Without an account: the
// connection of the first "personal" or "space" session (none when that one
// lacks a token or service).
std::optional<OrgConnection> org_server_for_account(const AppState& state, std::optional<std::string_view> account_id);

// The connections of the "space" sessions, one per server; addresses that
// differ only in letter case or a trailing "/" are one server, the first wins.
std::vector<OrgConnection> distinct_org_servers(const AppState& state);

// The support address of the first organisation entry whose address holds "@";
// else SUPPORT_EMAIL when it is valid UTF-8 with "@"; else the built-in one.
std::string org_support_address(const AppState& state);

// Nothing when a mailbox of this address may be added next to the work boxes
// of the user's spaces, else the refusal shown to the user.
std::optional<std::string> check_space_domain_policy(const AppState& state, std::string_view email);

// Writes "space_domains:<account>": the space's domains joined with ",", or the
// empty text for a session that is not a space's. A failed write is dropped.
void save_space_domains(store::Store& store, const secrets::OrgSession& session);

// "busy" when the setting "busy_detail" holds exactly "busy"; "titles" for any
// other value, no value or a failed read.
std::string busy_detail_mode(const AppState& state);

}  // namespace vrk::shell
