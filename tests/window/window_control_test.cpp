// The page's window commands on the real window under Xvfb, called from the
// page through the bridge. Xvfb runs no window manager: sizes and places are
// granted by the X server itself, while full screen, keeping above others and
// focus are requests a window manager would grant. So full screen is checked
// by playing the window manager's part (setting the window's state property),
// and the rest by their answers.
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "platform/window/desktop_window.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

class WindowControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& failure = test::VirtualDisplay::start();
        ASSERT_FALSE(failure.has_value()) << *failure;
        window = std::make_unique<test::WindowUnderTest>(table, placeholder.table());
    }

    // The command's answer as the page sees it: {"ok":value} or {"error":text},
    // keys sorted (the page's engine keeps no order of its own).
    std::string call(const std::string& command, const std::string& args = "{}") {
        auto seen = json::parse_strict(
            window->await_js("window.__VRK__.invoke('plugin:window|" + command + "', " + args + ")"));
        return seen ? json::to_json_text(*seen) : "not JSON";
    }
    // Waits until the command answers `expected`, as the window system's answers arrive.
    bool settles(const std::string& command, const std::string& expected) {
        return test::pump_until([&] { return call(command) == expected; });
    }

    commands::CommandTable table;
    test::OwnedAssetTable placeholder{test::placeholder_files()};
    std::unique_ptr<test::WindowUnderTest> window;
};

TEST_F(WindowControlTest, SizeFollowsThePageAndTheMinimumCanBeLowered) {
    EXPECT_EQ(call("inner_size"), R"({"ok":{"height":840,"width":1320}})");
    EXPECT_EQ(call("set_size", "{width: 1200, height: 760}"), R"({"ok":null})");
    EXPECT_TRUE(settles("inner_size", R"({"ok":{"height":760,"width":1200}})")) << call("inner_size");

    // Below the window's own minimum the request stops at the minimum.
    EXPECT_EQ(call("set_size", "{width: 800, height: 500}"), R"({"ok":null})");
    EXPECT_TRUE(settles("inner_size", R"({"ok":{"height":680,"width":1024}})")) << call("inner_size");

    // A lowered minimum (a call view's floating mode) lets the window shrink…
    EXPECT_EQ(call("set_min_size", "{width: 640, height: 400}"), R"({"ok":null})");
    EXPECT_EQ(call("set_size", "{width: 800, height: 500}"), R"({"ok":null})");
    EXPECT_TRUE(settles("inner_size", R"({"ok":{"height":500,"width":800}})")) << call("inner_size");

    // …and the window's own minimum, restored, grows it back.
    EXPECT_EQ(call("set_min_size", "null"), R"({"ok":null})");
    EXPECT_TRUE(settles("inner_size", R"({"ok":{"height":680,"width":1024}})")) << call("inner_size");

    EXPECT_EQ(call("set_size", "{width: 0, height: 500}"),
              R"({"error":"invalid args `width` for command `set_size`: )"
              R"(expected a number of logical pixels from 1 to 32767"})");
}

TEST_F(WindowControlTest, PlaceMonitorAndFullScreenAsTheWindowSystemReportsThem) {
    EXPECT_EQ(call("scale_factor"), R"({"ok":1})");
    EXPECT_EQ(call("current_monitor"),
              R"({"ok":{"name":"screen","position":{"x":0,"y":0},"scaleFactor":1,)"
              R"("size":{"height":1000,"width":1600}}})");

    EXPECT_EQ(call("set_position", "{x: 120, y: 45}"), R"({"ok":null})");
    EXPECT_TRUE(settles("outer_position", R"({"ok":{"x":120,"y":45}})")) << call("outer_position");
    // No mouse button is held: the window does not start following the pointer.
    EXPECT_EQ(call("start_dragging"), R"({"ok":null})");
    EXPECT_EQ(call("outer_position"), R"({"ok":{"x":120,"y":45}})");

    EXPECT_EQ(call("is_fullscreen"), R"({"ok":false})");
    EXPECT_EQ(call("set_fullscreen", "{value: true}"), R"({"ok":null})");
    EXPECT_EQ(call("set_always_on_top", "{value: true}"), R"({"ok":null})");
    EXPECT_EQ(call("set_focus"), R"({"ok":null})");
    // No window manager took the request; the answer is the window's state, not the wish.
    EXPECT_EQ(call("is_fullscreen"), R"({"ok":false})");
    // A window manager grants it by setting the window's state.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
    GdkAtom state = gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN");
    gdk_property_change(gdk, gdk_atom_intern_static_string("_NET_WM_STATE"), gdk_atom_intern_static_string("ATOM"), 32,
                        GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(&state), 1);
    EXPECT_TRUE(settles("is_fullscreen", R"({"ok":true})"));
}

// A window with a close request that always says no; its blank page loaded,
// so that its web process is not still starting when the test ends.
struct StubbornWindow {
    int asked = 0;
    bool loaded = false;
    std::unique_ptr<platform::DesktopWindow> window;

    StubbornWindow() {
        platform::WindowSpec spec;
        spec.title = "окно";
        spec.width = 400;
        spec.height = 300;
        spec.start_uri = "about:blank";
        spec.on_close_request = [this] {
            ++asked;
            return false;
        };
        spec.on_page_loaded = [this] { loaded = true; };
        window = platform::create_desktop_window(std::move(spec));
        test::pump_until([&] { return loaded; });
    }
    GtkWidget* widget() { return GTK_WIDGET(window->native_window()); }
};

// Runs the window's loop; false when it had to be ended from outside.
bool run_ends(platform::DesktopWindow& window) {
    bool ended_from_outside = false;
    const guint limit = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &ended_from_outside);
    window.run();
    if (!ended_from_outside) g_source_remove(limit);
    return !ended_from_outside;
}

TEST_F(WindowControlTest, DestroyEndsTheRunWithoutAskingTheCloseRequest) {
    // From the page: the window goes at once, and its loop has nothing left to run.
    EXPECT_EQ(call("destroy"), R"({"ok":null})");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->gtk_window())));
    EXPECT_TRUE(run_ends(window->main().window()));

    // A close request that refuses keeps the window; destroy does not ask it,
    // also while the loop runs.
    StubbornWindow stubborn;
    gtk_window_close(GTK_WINDOW(stubborn.widget()));
    test::pump_until([&] { return stubborn.asked > 0; });
    EXPECT_EQ(stubborn.asked, 1);
    EXPECT_TRUE(gtk_widget_get_visible(stubborn.widget()));
    stubborn.window->post([&] { stubborn.window->destroy(); });
    EXPECT_TRUE(run_ends(*stubborn.window));
    EXPECT_FALSE(gtk_widget_get_visible(stubborn.widget()));
    EXPECT_EQ(stubborn.asked, 1);
}

}  // namespace
}  // namespace vrk
