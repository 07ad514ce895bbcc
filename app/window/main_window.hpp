// The application's main window as the back end sees it: the window shell that
// commands and events reach. It serves the page from the asset table and the
// cached media from their folder, carries the page's calls to the dispatcher
// through the bridge, puts events into the page and reports menu choices.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/commands/command_table.hpp"
#include "app/shell/app_handle.hpp"
#include "app/window/asset_answer.hpp"
#include "app/window/command_bridge.hpp"
#include "platform/desktop_notifications.hpp"
#include "platform/window/desktop_window.hpp"

namespace vrk::window {

struct MainWindowParts {
    const commands::CommandTable* commands = nullptr;
    shell::Runtime* runtime = nullptr;
    shell::ManagedStates* managed = nullptr;
    const AssetTable* assets = nullptr;      // nullptr: the embedded front end
    std::filesystem::path media_root;        // empty: the cache folder's "telegram"
    std::function<void()> on_page_loaded;    // after each load of the page
    std::string_view policy;                 // empty: the product's content security policy
    // The application's data and cache folders (empty: the user's); the view
    // keeps its storage in their "webview" subfolders.
    std::filesystem::path data_folder;
    std::filesystem::path cache_folder;
    bool automation = false;  // driven by a WebDriver session (tests only)
};

class MainWindow final : public shell::WindowShell {
public:
    // The window, shown and loading the page; or why no window can be shown.
    static std::variant<std::unique_ptr<MainWindow>, std::string> open(MainWindowParts parts);
    ~MainWindow() override;

    shell::AppHandle& app() { return app_; }
    platform::DesktopWindow& window() { return *window_; }

    // The event loop, on the thread that opened the window, until it is closed.
    void run() { window_->run(); }

    void deliver(std::string_view name, std::string_view payload) override;
    void restart() override;
    std::optional<std::string> install_update(const shell::DownloadedUpdate& update) override;
    std::optional<std::string> open_link(const std::string& url) override;
    std::optional<std::string> notify(const std::string& title, const std::string& body) override;
    void bring_to_front() override;

private:
    explicit MainWindow(MainWindowParts parts);
    platform::WindowSpec window_spec();

    MainWindowParts parts_;
    shell::AppHandle app_;
    CommandBridge bridge_;
    AssetSite site_;
    platform::DesktopNotifications notifications_;
    std::unique_ptr<platform::DesktopWindow> window_;
};

}  // namespace vrk::window
