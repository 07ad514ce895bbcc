// The built executable's window under the test's display, driven through
// WebKitWebDriver, with a fresh data folder, HOME and XDG folders of its own
// and the session bus the test gives (a private keyring's or a bare one). The
// page is the embedded front end: the tests that use this need frontend/dist
// built into the executable.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "tests/support/web_driver.hpp"
#include "tests/window/virtual_display.hpp"

namespace vrk::test {

class DrivenWindow {
public:
    struct Options {
        std::string bus_address;
        std::vector<std::string> args;  // e.g. --test-trust <file>
        std::map<std::string, std::optional<std::string>> env;
        // Fills the data folder before the program starts (a prepared store, say).
        std::function<void(const std::filesystem::path& data)> prepare_data;
    };

    explicit DrivenWindow(Options options) {
        if (const auto& failure = VirtualDisplay::start()) throw std::runtime_error(*failure);
        home_ = temp_.path() / "home";
        data_ = temp_.path() / "data";
        for (const char* sub : {"state", "share", "cache", "config"}) std::filesystem::create_directories(home_ / sub);
        std::map<std::string, std::optional<std::string>> env = {
            {"HOME", home_.string()},
            {"XDG_STATE_HOME", (home_ / "state").string()},
            {"XDG_DATA_HOME", (home_ / "share").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"DBUS_SESSION_BUS_ADDRESS", options.bus_address},
            {"VRK_LOG", std::nullopt},
        };
        for (auto& [name, value] : options.env) env[name] = value;
        if (options.prepare_data) {
            std::filesystem::create_directories(data_);
            options.prepare_data(data_);
        }
        std::vector<std::string> args = {"--data-dir", data_.string()};
        args.insert(args.end(), options.args.begin(), options.args.end());
        driver_ = std::make_unique<WebDriverSession>(
            WebDriverSession::Options{VRK_EXECUTABLE, std::move(args), std::move(env), temp_.path() / "driver.log"});
        // The page is ready once its root view has drawn the rail.
        driver_->wait_for("nav[aria-label='Разделы']");
    }

    WebDriverSession& page() { return *driver_; }
    const std::filesystem::path& data_folder() const { return data_; }
    const std::filesystem::path& home() const { return home_; }

private:
    TempDir temp_;
    std::filesystem::path home_;
    std::filesystem::path data_;
    std::unique_ptr<WebDriverSession> driver_;
};

}  // namespace vrk::test
