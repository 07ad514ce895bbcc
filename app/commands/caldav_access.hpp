// Whether a mailbox's events may go to its CalDAV server, and with which
// client: its enabled link, the link's password from the vault and a DAV client
// built for the link's server. No request is sent here; each caller picks its
// calendar from the link's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "core/error/result.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::commands {

// The clock the calendar server's clients wait on (request deadlines, the
// pauses before another attempt). Set-up registers none: the steady clock.
struct CaldavClock {
    static constexpr std::string_view kManagedAs = "caldav_clock";
    std::shared_ptr<time::WaitClock> clock;
};

struct CaldavLink {
    calendar::caldav::DavClient client;
    calendar::caldav::CalDavAccount account;  // the link with its calendars, the default first
};

// Nothing when the mailbox has no enabled link or the vault holds no readable
// password under "caldav:<account id>" (an account without a calendar server,
// not an error). Fails with the store's error, or the calendar error of a
// client that cannot be built. The client waits on the registered
// CaldavClock. The vault is the sign-in services' (the process's
// unless a test registered its own).
boost::asio::awaitable<Result<std::optional<CaldavLink>>> caldav_access(const shell::AppHandle& app,
                                                                       shell::AppState& state,
                                                                       std::string account_id);

}  // namespace vrk::commands
