// What the back end asks of the shell that shows the front end, besides
// delivering calls: events out to the windows, restarting the application,
// running an update's installer, opening links with the system and showing
// desktop notifications. The WebKitGTK window, the headless line shell and the
// tests' fakes implement it.
#pragma once

#include <optional>
#include <string>

#include "app/events/event_sink.hpp"
#include "app/shell/pending_update.hpp"

namespace vrk::shell {

class WindowShell : public events::EventSink {
public:
    // Runs the shell's exit clean-up, starts the program again and ends this
    // process. A real shell does not return from it.
    virtual void restart() = 0;

    // Starts the update's installer, which then ends the process. Nothing when
    // the installer runs (or the shell returned after it), or the error's text.
    virtual std::optional<std::string> install_update(const DownloadedUpdate& update) = 0;

    // Hands a link to the program the system assigns to it. Nothing, or the
    // opener's description of the failure.
    virtual std::optional<std::string> open_link(const std::string& url) = 0;

    // Shows a desktop notification with a title and a body, and returns
    // without waiting for the desktop: from any thread, the window's and the
    // runtime's included. Nothing when the notice was handed on (a failure
    // after that is logged), or why no notice can be shown.
    virtual std::optional<std::string> notify(const std::string& title, const std::string& body) = 0;

    // Brings the main window out of the minimised state and gives it the
    // focus, from any thread, without waiting; a shell without a window does
    // nothing. After a sign-in in the browser the user is taken back.
    virtual void bring_to_front() {}
};

}  // namespace vrk::shell
