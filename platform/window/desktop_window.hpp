// The one desktop window the application shows: a web view with the page's
// own URI schemes, a message channel from the page with a reply per message,
// scripts run in the page, a menu bar with shortcuts, and a say in every
// navigation, and the page's control of the window (window_control.hpp). The
// toolkit (WebKitGTK here, WebView2 on Windows) stays behind this interface;
// what the page, the menu and the links mean is the caller's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window_control.hpp"

namespace vrk::platform {

// The answer to one request for a URI of a scheme the window serves itself.
struct SchemeAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // "Content-Type" among them
    std::shared_ptr<const std::string> body;
};
using SchemeServer = std::function<SchemeAnswer(const std::string& uri)>;

// A shortcut: modifiers and one key by name ("N", "1", "Comma", "Slash", "F5").
struct MenuShortcut {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;
};

// Own items report their id; the others are the toolkit's standard actions.
enum class MenuAction {
    Own, About, Quit, CloseWindow, Undo, Redo, Cut, Copy, Paste, SelectAll, FullScreen, Minimise, Maximise, Separator,
};

struct MenuEntry {
    MenuAction action = MenuAction::Own;
    std::string id;
    std::string label;
    std::optional<MenuShortcut> shortcut;
};

struct MenuColumn {
    std::string label;
    std::vector<MenuEntry> entries;
};

struct AboutBox {
    std::string name;
    std::string version;
    std::string description;
};

// What starts a navigation the window asks about, in the top frame or in any
// other: the toolkit does not say which frame a navigation is for, so a load by
// a script or a frame's own load are both `OtherLoad`. A form submitted to any
// frame or to a new window is `FormSubmit`, as is any request that carries a body.
enum class NavigationKind { LinkClick, NewWindow, FormSubmit, OtherLoad };
enum class NavigationDecision { Follow, OpenOutside, Refuse };

// Answers one page message, once, from any thread: the text the page's
// promise resolves with (`ok`) or rejects with.
using MessageReply = std::function<void(bool ok, std::string text)>;

struct WindowSpec {
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string start_uri;
    // The top frame shows pages of this origin ("vrk://localhost") and nothing
    // else: a load of any other address there, by a script, a form or a link
    // aimed at the top, is stopped before its request is sent, whatever
    // on_navigation answered for it. The start page is loaded only once this
    // holds; empty: the top frame is not held.
    std::string top_origin;
    // Where the view keeps the page's storage and its cache; empty: the toolkit's
    // defaults (folders named after the program).
    std::filesystem::path data_folder;
    std::filesystem::path cache_folder;
    // Registered as secure and CORS-enabled: module scripts, crypto.randomUUID
    // and the clipboard work as on https.
    std::vector<std::pair<std::string, SchemeServer>> schemes;

    std::string channel;             // window.webkit.messageHandlers.<channel> in every frame
    std::string page_script;         // run at document start, top frame only…
    std::string page_script_origin;  // …and only on pages of this origin ("vrk://localhost")
    std::function<void(std::string text, MessageReply reply)> on_message;  // window's thread

    // Asked for every navigation of every frame and for every new window,
    // before anything is requested. A new window is never opened: Follow for
    // one counts as Refuse.
    std::function<NavigationDecision(const std::string& uri, NavigationKind kind)> on_navigation;
    std::function<void(const std::string& uri)> open_outside;

    std::vector<MenuColumn> menu;
    AboutBox about;
    std::function<void(const std::string& id)> on_menu;  // window's thread

    std::function<void()> on_page_loaded;  // each time the top frame has finished loading

    // The view is driven by a WebDriver session (the end-to-end tests): the
    // toolkit lets the driver that started the process connect, and the view is
    // the session's one browsing context. Off in every ordinary run.
    bool automation = false;
    std::function<bool()> on_close_request;  // false keeps the window open
};

class DesktopWindow : public WindowControl {
public:
    // Runs the event loop on the calling thread until the window is closed
    // (also by destroy()), quit(), or a termination signal arrives (see
    // quit_on_termination_signals).
    virtual void run() = 0;
    // Ends the event loop; from any thread.
    virtual void quit() = 0;
    // Runs `task` on the window's thread, after the tasks posted before it; from any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs a script in the page's top frame and drops its value; from any thread.
    virtual void run_page_script(std::string script) = 0;
    // Runs a script in the page's top frame; `done` gets the value as JSON text
    // (ok) or the error message, on the window's thread. From the window's thread.
    virtual void evaluate(std::string script, std::function<void(bool ok, std::string text)> done) = 0;

    // The toolkit's objects (GtkWindow*, WebKitWebView*), for tests and platform code.
    virtual void* native_window() = 0;
    virtual void* native_view() = 0;
};

// Connects to the display server once per process. Nothing, or why no window
// can be shown (no DISPLAY, the server refused).
std::optional<std::string> open_display();

// Makes SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C) end the event loop
// as closing the window does, so that the caller's own end of the run follows
// instead of the process ending on the spot. Once per process, before the run
// is marked as running: a signal that comes before the loop runs makes run()
// return at once.
void quit_on_termination_signals();

// Creates and shows the window; open_display() must have succeeded. From the
// thread that will run the event loop.
std::unique_ptr<DesktopWindow> create_desktop_window(WindowSpec spec);

}  // namespace vrk::platform
