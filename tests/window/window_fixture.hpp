// The main window under a private X server, serving the placeholder page from
// a table made in the test: helpers that run the event loop until a condition
// holds (bounded, no sleeping) and run scripts in the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/window/main_window.hpp"
#include "tests/window/asset_fixture.hpp"
#include "tests/window/virtual_display.hpp"

namespace vrk::test {

// Runs the window's event loop until `done` holds; false after `limit`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A tick wakes the loop so the deadline is noticed even when nothing happens.
    const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = done();
    while (!ok && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    return ok;
}

class WindowUnderTest {
public:
    WindowUnderTest(const commands::CommandTable& table, const window::AssetTable& assets,
                    std::filesystem::path media_root = {}, std::string_view policy = {})
        : runtime_(shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}) {
        if (const auto& failure = VirtualDisplay::start()) throw std::runtime_error(*failure);
        auto opened = window::MainWindow::open({&table, &runtime_, &managed_, &assets, std::move(media_root),
                                                [this] { ++loads_; }, policy, folders() / "data", folders() / "cache"});
        if (auto* why = std::get_if<std::string>(&opened)) throw std::runtime_error(*why);
        main_ = std::move(std::get<std::unique_ptr<window::MainWindow>>(opened));
        if (!pump_until([&] { return loads_ > 0; })) throw std::runtime_error("the page did not load");
    }

    window::MainWindow& main() { return *main_; }
    // Closes the window while the runtime keeps running.
    void close() { main_.reset(); }
    shell::ManagedStates& managed() { return managed_; }
    // Holds the "data" and "cache" folders the window is given as the
    // application's, so that the view's storage stays out of the user's. One
    // for all window tests, kept: the view's network process may still write
    // there after the window is gone.
    static std::filesystem::path folders() { return std::filesystem::temp_directory_path() / "vrk-window-tests"; }
    GtkWindow* gtk_window() { return GTK_WINDOW(main_->window().native_window()); }
    WebKitWebView* view() { return WEBKIT_WEB_VIEW(main_->window().native_view()); }

    // The script's value as JSON text; throws on a script error or no answer.
    std::string eval(const std::string& script) {
        std::optional<std::pair<bool, std::string>> result;
        main_->window().evaluate(script, [&](bool ok, std::string text) { result.emplace(ok, std::move(text)); });
        if (!pump_until([&] { return result.has_value(); })) throw std::runtime_error("no answer to " + script);
        if (!result->first) throw std::runtime_error(result->second + " in " + script);
        return result->second;
    }

    // Awaits a promise made by `expression` in the page: {"ok":value} or {"error":text} as JSON.
    std::string await_js(const std::string& expression) {
        eval("window.__awaited = undefined; Promise.resolve().then(() => " + expression +
             ").then(v => { window.__awaited = {ok: v}; }, e => { window.__awaited = {error: String(e)}; }); 0");
        if (!pump_until([&] { return eval("window.__awaited !== undefined") == "true"; }))
            throw std::runtime_error("the promise did not settle: " + expression);
        return eval("window.__awaited");
    }

private:
    shell::ManagedStates managed_;
    shell::Runtime runtime_;
    int loads_ = 0;
    std::unique_ptr<window::MainWindow> main_;
};

}  // namespace vrk::test
