// What the application does when the window shell reports the end of a run:
// at the exit request the chats are signed off (presence "off", bounded by the
// chat side's own 1.5-second wait), and at the exit itself the run marker is
// removed, so the next start does not report an unclean end.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string_view>

#include "app/shell/app_handle.hpp"

namespace vrk::shell {

enum class RunEvent {
    Ready,           // the event loop is ready
    WindowEvent,     // anything that happens to a window
    ExitRequested,   // the user closed the last window or chose to quit
    Exit,            // the event loop is ending
    Other,
};

// The chat side's part in the end of a run. Set-up registers it together with
// the chat state; when set-up ended before that, there is nothing to sign off.
struct ChatSignOff {
    static constexpr std::string_view kManagedAs = "cs";
    std::function<boost::asio::awaitable<void>()> announce_presence_off;
};

// Called on the main thread for every run event. The exit request blocks the
// main thread until the sign-off has returned; nothing here fails.
void handle_run_event(AppHandle& app, RunEvent event);

}  // namespace vrk::shell
