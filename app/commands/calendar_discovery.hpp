// Connecting a mail account to its CalDAV calendars: choosing the server,
// finding the calendars, keeping the password in the vault and the link with
// its calendars in the store; and the background discovery that follows the
// password sign-in of a new mailbox. The search on the server is
// core/calendar/caldav's; the command bodies that answer the front end are not here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/error/result.hpp"

namespace vrk::commands {

// Discovers the calendars of the account's CalDAV server (the url when it is
// not blank, else the provider's CalDAV address) with the account's address
// as user name and the password without white space; stores the password in
// the vault under "caldav:<account id>" and the link with its calendars; runs
// a first sync of the link (its failure is not the connection's) and answers
// the account's stored link (an empty record when it is gone by then). Nothing
// is written when the discovery fails. Errors carry the user's message.
boost::asio::awaitable<Result<calendar::caldav::CalDavAccount>> caldav_discover(
    shell::AppHandle app, shell::AppState& state, secrets::Vault& vault, std::string account_id,
    std::string password, std::optional<std::string> url);

// The same with the sign-in services' vault, the one the calendar sync reads.
boost::asio::awaitable<Result<calendar::caldav::CalDavAccount>> caldav_discover(
    shell::AppHandle app, shell::AppState& state, std::string account_id, std::string password,
    std::optional<std::string> url);

// The task the password sign-in starts for a new mailbox: the discovery with
// the values it captured. A failure only leaves the information line
// "календарь <account id>: <error>"; the sign-in has answered long before.
boost::asio::awaitable<void> discover_calendar_after_sign_in(shell::AppHandle app,
                                                             std::string account_id,
                                                             std::string password,
                                                             std::optional<std::string> url);

}  // namespace vrk::commands
