// The built front end as the executable carries it, in the real window under
// Xvfb: the page loads from the embedded asset table, finds the bridge, renders
// its root view and gets a shell command's answer back through the bridge.
// Needs frontend/dist at configure time; with the placeholder embedded it fails.
#include <gtest/gtest.h>

#include "app/commands/shell_commands.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

// The root view's main area: rendered by the application view alone, in every
// layout, whichever section and overlays are showing.
constexpr std::string_view kRootView = "document.querySelector('#app > .app > main.section') !== null";

TEST(EmbeddedPage, LoadsFromTheEmbeddedTableAndCarriesACommandThroughTheBridge) {
    const window::AssetTable& assets = window::embedded_assets();
    ASSERT_TRUE(assets.contains("/index.html")) << "the embedded asset table has no /index.html";
    ASSERT_FALSE(assets.contains("/assets/placeholder.js"))
        << "the placeholder page is embedded instead of the front end: the front end was not built "
           "before configuring (run `npm ci && npm run build` in frontend/, then re-run cmake and rebuild)";

    const auto& failure = test::VirtualDisplay::start();
    ASSERT_FALSE(failure.has_value()) << *failure;
    commands::CommandTable table;
    commands::register_shell_commands(table);
    test::WindowUnderTest window(table, assets);

    EXPECT_EQ(window.eval("location.href"), "\"vrk://localhost/index.html\"");
    EXPECT_EQ(window.eval("document.title"), "\"Ворна Кордант\"");

    // The page's module script runs under the product's content policy, sees the bridge
    // and mounts the application view.
    ASSERT_TRUE(test::pump_until([&] { return window.eval(std::string(kRootView)) == "true"; }))
        << "the front end did not render its root view; #app holds: "
        << window.eval("document.getElementById('app').innerHTML.slice(0, 300)");
    EXPECT_EQ(window.eval("document.documentElement.dataset.shell"), "\"desktop\"");
    EXPECT_EQ(window.eval("document.querySelector('.app > .drag[data-drag-region]') !== null"), "true");

    // One registered shell command: its record reaches the page intact (its keys
    // read by the page itself, so their order is the page's, not that of the copy
    // the script result makes on its way out; the values are the desktop's), and an
    // unregistered name comes back as the dispatcher's refusal.
    EXPECT_EQ(window.await_js("window.__VRK__.invoke('mail_default_status', {})"
                              ".then(v => JSON.stringify([Object.keys(v), v.supported]))"),
              R"({"ok":"[[\"supported\",\"isDefault\",\"current\"],true]"})");
    EXPECT_EQ(window.await_js("window.__VRK__.invoke('no_such_command', {})"),
              R"({"error":"Command no_such_command not found"})");
}

}  // namespace
}  // namespace vrk
