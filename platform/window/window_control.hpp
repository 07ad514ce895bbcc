// What the page may do to its own window besides showing itself: read and set
// its size, place and full-screen state, keep it above others, focus it, let
// the pointer move it, and close it for good. Sizes and places are in logical
// pixels (the toolkit's, before the monitor's scale). Which calls the page may
// make, and the shape of their arguments, are the caller's business.
#pragma once

#include <optional>
#include <string>

namespace vrk::platform {

struct WindowPoint {
    int x = 0;
    int y = 0;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct MonitorInfo {
    std::optional<std::string> name;  // the model the monitor reports, when it reports one
    WindowPoint position;
    WindowSize size;
    double scale_factor = 1;
};

// Every call from the window's thread. Setters ask the window system; what it
// grants shows in the getters once it has answered (a window manager may refuse).
class WindowControl {
public:
    virtual ~WindowControl() = default;

    // As the window system reports it, not as last asked.
    virtual bool is_fullscreen() = 0;
    virtual double scale_factor() = 0;
    // The top-left corner of the window's frame on the screen.
    virtual WindowPoint outer_position() = 0;
    // The window's content (menu bar and page), without the system's frame.
    virtual WindowSize inner_size() = 0;
    // The monitor that shows most of the window; nothing when none is known.
    virtual std::optional<MonitorInfo> current_monitor() = 0;

    virtual void set_fullscreen(bool on) = 0;
    // Nothing: back to the window's own minimum.
    virtual void set_min_size(std::optional<WindowSize> size) = 0;
    virtual void set_always_on_top(bool on) = 0;
    // The same measure inner_size() reads; never below the minimum size.
    virtual void set_size(WindowSize size) = 0;
    virtual void set_position(WindowPoint position) = 0;
    virtual void set_focus() = 0;
    // Closes the window and ends its event loop without asking the close
    // request, as the application's own close; run() returns at once when
    // called after this.
    virtual void destroy() = 0;
    // Lets the pointer move the window while a mouse button is held, as a
    // title bar does. Does nothing once the button is up.
    virtual void start_dragging() = 0;
};

}  // namespace vrk::platform
