// The main window under Xvfb: its title and size limits, the placeholder page
// served from an asset table (with a screenshot), the menu shortcuts that reach
// the page as "menu" events, the bridge: a command's answer, an unknown name, a
// refused call from a frame of another origin, an event whose Cyrillic text and
// quotes arrive intact, an answer that comes after its window is gone; and
// where the view keeps the page's storage.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/window/command_bridge.hpp"
#include "core/events/emit.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

// Holds a command's body until the test lets it finish.
struct Gate {
    static constexpr std::string_view kManagedAs = "gate";
    std::promise<void> arrived;
    std::promise<void> open;
    std::atomic<bool> answered{false};
};

commands::CommandTable window_table(std::atomic<int>& counted) {
    commands::CommandTable table;
    table.sync<"echo_text", "text">([](std::string text) { return text; });
    table.async<"later_text", "text">([](std::string text) -> boost::asio::awaitable<Result<std::string>> {
        co_return text + "!";
    });
    table.sync<"count_call">([&counted]() -> std::int64_t { return ++counted; });
    table.async<"wait_for_gate">([](Gate& gate) -> Result<std::string> {
        gate.arrived.set_value();
        gate.open.get_future().wait();
        gate.answered = true;
        return std::string("поздно");
    });
    return table;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fails loudly: a machine that cannot show the window must not pass quietly.
        const auto& failure = test::VirtualDisplay::start();
        ASSERT_FALSE(failure.has_value()) << *failure;
        window = std::make_unique<test::WindowUnderTest>(table, placeholder.table(), std::filesystem::path(),
                                                         policy());
    }
    virtual std::string_view policy() const { return {}; }

    std::atomic<int> counted{0};
    commands::CommandTable table = window_table(counted);
    test::OwnedAssetTable placeholder{test::placeholder_files()};
    std::unique_ptr<test::WindowUnderTest> window;
};

struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

Pixel pixel_at(GdkPixbuf* shot, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
    return {p[0], p[1], p[2]};
}

TEST_F(MainWindowTest, OpensWithTitleSizeLimitsAndThePlaceholderPage) {
    EXPECT_STREQ(gtk_window_get_title(window->gtk_window()), "Ворна Кордант");
    int width = 0, height = 0;
    gtk_window_get_size(window->gtk_window(), &width, &height);
    EXPECT_EQ(width, 1320);
    EXPECT_EQ(height, 840);

    // The page: from the table, in a secure context, its module script run with the bridge present.
    EXPECT_EQ(window->eval("location.href"), "\"vrk://localhost/index.html\"");
    EXPECT_EQ(window->eval("document.title"), "\"Ворна Кордант\"");
    ASSERT_TRUE(test::pump_until([&] { return window->eval("document.documentElement.dataset.shell") == "\"desktop\""; }));
    EXPECT_EQ(window->eval("window.isSecureContext && typeof crypto.randomUUID"), "\"function\"");
    EXPECT_EQ(window->eval("document.getElementById('bridge-state').textContent"),
              "\"Окно готово, связь с приложением есть.\"");
    EXPECT_EQ(window->eval("Object.isFrozen(window.__VRK__)"), "true");

    // The screenshot: the whole window (menu bar and page) as the X server shows it.
    GdkPixbuf* shot = nullptr;
    ASSERT_TRUE(test::pump_until([&] {
        if (shot) g_object_unref(shot);
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
        shot = gdk_pixbuf_get_from_window(gdk, 0, 0, 1320, 840);
        // The card's brand colour in the middle of the page once it is painted.
        return shot && pixel_at(shot, 660, 440) == Pixel{0x7c, 0x3a, 0xed};
    })) << "the placeholder page was not painted";
    EXPECT_EQ(pixel_at(shot, 40, 800), (Pixel{0x0d, 0x0d, 0x14}));  // the backdrop
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(shot, "main_window_placeholder.png", "png", &error, nullptr));
    if (error) g_error_free(error);
    g_object_unref(shot);

    // Never smaller than the minimum, whatever is asked.
    gtk_window_resize(window->gtk_window(), 800, 500);
    ASSERT_TRUE(test::pump_until([&] {
        gtk_window_get_size(window->gtk_window(), &width, &height);
        return width != 1320 || height != 840;
    }));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 680);
}

// A key press as the X server would report it, handed to GTK's event handling.
void press_key(GtkWindow* target, guint keyval, GdkModifierType modifiers) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(target));
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gdk));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = modifiers;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(gdk)), keyval, &keys, &n) &&
        n > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gdk))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

TEST_F(MainWindowTest, ShortcutsSendMenuEventsToThePage) {
    window->eval("window.__menus = []; window.__VRK__.listen('menu', e => window.__menus.push(e.payload)); 0");
    for (guint key = GDK_KEY_1; key <= GDK_KEY_7; ++key) press_key(window->gtk_window(), key, GDK_CONTROL_MASK);
    ASSERT_TRUE(test::pump_until([&] { return window->eval("window.__menus.length") == "7"; }))
        << window->eval("window.__menus");
    EXPECT_EQ(window->eval("window.__menus"),
              R"(["go-brief","go-inbox","go-calendar","go-proposals","go-tasks","go-dossier","go-chats"])");
}

// Frames of data: addresses inherit the page's policy; this page lets their
// inline scripts run, so a foreign frame can try the channel.
class BridgeInWindow : public MainWindowTest {
    std::string_view policy() const override { return "default-src 'self' data: 'unsafe-inline'"; }
};

TEST_F(BridgeInWindow, CarriesCallsAndEventsAndRefusesForeignFrames) {
    EXPECT_EQ(window->await_js(R"(window.__VRK__.invoke('echo_text', {text: 'Привет, "мир"'}))"),
              R"({"ok":"Привет, \"мир\""})");
    EXPECT_EQ(window->await_js("window.__VRK__.invoke('later_text', {text: 'ок'})"), R"({"ok":"ок!"})");
    EXPECT_EQ(window->await_js("window.__VRK__.invoke('x', {})"), R"({"error":"Command x not found"})");
    EXPECT_EQ(window->await_js("window.__VRK__.invoke('plugin:window|close', {})"),
              R"({"error":"Command plugin:window|close not allowed by ACL"})");
    EXPECT_EQ(window->await_js("window.__VRK__.invoke('count_call')"), R"({"ok":1})");

    // A frame of another origin reaches the message channel but not the bridge, and is refused.
    window->eval(R"(
      window.__frame = [];
      addEventListener('message', e => window.__frame.push(e.data));
      const frame = document.createElement('iframe');
      frame.src = 'data:text/html,' + encodeURIComponent(`<script>
        let bridge = 'absent';
        try { bridge = typeof parent.__VRK__; } catch (e) { bridge = 'blocked'; }
        parent.postMessage('bridge:' + bridge + ':' + typeof window.__VRK__, '*');
        window.webkit.messageHandlers.vrk.postMessage(JSON.stringify({cmd: 'count_call', args: {}}))
          .then(r => parent.postMessage('answered:' + r, '*'), e => parent.postMessage('refused:' + e.message, '*'));
      </script>`);
      document.body.appendChild(frame);
      0)");
    ASSERT_TRUE(test::pump_until([&] { return window->eval("window.__frame.length") == "2"; }))
        << window->eval("window.__frame");
    EXPECT_EQ(window->eval("window.__frame"),
              "[\"bridge:blocked:undefined\",\"refused:" + std::string(window::kForeignFrameText) + "\"]");
    EXPECT_EQ(counted.load(), 1);

    // An event raised on another thread reaches the page's listener intact.
    window->eval("window.__events = []; window.__VRK__.listen('chat-status', e => window.__events.push(e.payload)); 0");
    const std::string text = "Привет, \"мир\" — 'кавычки' \\ </script> \u2028 конец";
    std::thread([&] { (void)events::emit_str_event(window->main(), "chat-status", text); }).join();
    ASSERT_TRUE(test::pump_until([&] { return window->eval("window.__events.length") == "1"; }));
    std::string expected;
    json::append_string(expected, text);
    EXPECT_EQ(window->eval("window.__events[0] === " + expected), "true") << window->eval("window.__events[0]");
}

}  // namespace
}  // namespace vrk

namespace vrk {
namespace {

TEST_F(MainWindowTest, AnswerAfterTheWindowClosedIsDropped) {
    auto gate = std::make_shared<Gate>();
    window->managed().manage(gate);
    window->eval("window.__VRK__.invoke('wait_for_gate').then(() => {}, () => {}); 0");
    auto arrived = gate->arrived.get_future();
    ASSERT_TRUE(test::pump_until([&] { return arrived.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    window->close();
    gate->open.set_value();
    // Ending the runtime settles the call for certain (answered, or dropped
    // with an error); the answer lands in the queue of a window that is gone
    // and is released there on the next turn of the loop.
    window.reset();
    EXPECT_TRUE(gate->answered);  // the command finished after its window was gone
    for (int turn = 0; turn < 100 && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
    // The process goes on: a window opened after it serves its calls.
    window = std::make_unique<test::WindowUnderTest>(table, placeholder.table());
    EXPECT_EQ(window->await_js("window.__VRK__.invoke('echo_text', {text: 'снова'})"), R"({"ok":"снова"})");
}

// The view's storage lives in the application's own folders, not in folders
// of the program's name beside them.
TEST(MainWindowStorage, TheViewKeepsItsStorageInTheApplicationsFolders) {
    const auto& failure = test::VirtualDisplay::start();
    ASSERT_FALSE(failure.has_value()) << *failure;
    const auto home = test::WindowUnderTest::folders() / "xdg";
    test::ScopedEnv env;
    env.set("XDG_DATA_HOME", (home / "data").string()).set("XDG_CACHE_HOME", (home / "cache").string());
    commands::CommandTable table;
    test::OwnedAssetTable placeholder{test::placeholder_files()};
    shell::ManagedStates managed;
    shell::Runtime runtime(shell::RuntimeOptions{.workers = 1, .blocking_threads = 1});
    int loads = 0;
    auto opened = window::MainWindow::open({&table, &runtime, &managed, &placeholder.table(), {}, [&] { ++loads; }, {}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<window::MainWindow>>(opened)) << std::get<std::string>(opened);
    auto& main = *std::get<std::unique_ptr<window::MainWindow>>(opened);
    ASSERT_TRUE(test::pump_until([&] { return loads > 0; }));

    auto* storage = webkit_web_context_get_website_data_manager(
        webkit_web_view_get_context(WEBKIT_WEB_VIEW(main.window().native_view())));
    EXPECT_EQ(std::filesystem::path(webkit_website_data_manager_get_base_data_directory(storage)),
              home / "data/ru.ostrel.vorna-mail/webview");
    EXPECT_EQ(std::filesystem::path(webkit_website_data_manager_get_base_cache_directory(storage)),
              home / "cache/ru.ostrel.vorna-mail/webview");
}

}  // namespace
}  // namespace vrk
