// The application's real window driven the way a user drives it: WebKitWebDriver
// started by the test on a free loopback port, launching the built executable
// (with --webdriver) under the test's display and environment, and a small
// client of the W3C WebDriver protocol over HTTP/JSON for what the end-to-end
// tests do: find elements by CSS, click, type, read text and attributes, run a
// script, take screenshots, resize the window. Every wait is bounded and polls;
// nothing sleeps for a fixed time. The display is the caller's (VirtualDisplay).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::test {

class AppProcess;

// One element of the page, as the driver names it.
struct PageElement {
    std::string id;
};

class WebDriverSession {
public:
    struct Options {
        std::string executable;
        // After --webdriver.
        std::vector<std::string> args;
        // Set (or with no value removed) for the driver and so for the
        // application it starts.
        std::map<std::string, std::optional<std::string>> env;
        // The driver's own output (the application's standard error lands there too).
        std::filesystem::path log_file;
        std::chrono::milliseconds wait_limit = std::chrono::seconds(60);
    };

    // Starts the driver and a session, which starts the application and its
    // window. Throws std::runtime_error with the driver's log when either fails.
    explicit WebDriverSession(Options options);
    // Ends the session (the driver closes the application) and the driver.
    ~WebDriverSession();
    WebDriverSession(const WebDriverSession&) = delete;
    WebDriverSession& operator=(const WebDriverSession&) = delete;

    // The first element matching `css` now, or nothing.
    std::optional<PageElement> find(const std::string& css);
    std::vector<PageElement> find_all(const std::string& css);
    // The first element matching `css` whose text contains `text` (empty: any),
    // waited for up to the session's limit; throws naming both when none comes.
    PageElement wait_for(const std::string& css, const std::string& text = {});
    // Waits until no element matches `css`; false after the limit.
    bool wait_gone(const std::string& css);

    void click(const PageElement& element);
    // Clears a field and types `text` into it, as key presses.
    void type(const PageElement& element, const std::string& text);
    // Sends the keys where the caret is, without clearing the field first.
    void send_keys(const PageElement& element, const std::string& text);
    std::string text(const PageElement& element);
    std::optional<std::string> attribute(const PageElement& element, const std::string& name);
    std::string property(const PageElement& element, const std::string& name);
    bool enabled(const PageElement& element);

    // Runs a script in the page (its body, with `arguments`) and answers its value.
    json::Value execute(const std::string& script, const json::Value& args = json::Value::array());
    // Writes a PNG of the window's page.
    void screenshot(const std::filesystem::path& file);
    // Asks for the window's outer size in pixels, as a user dragging its edge would.
    void resize_window(int width, int height);

    // Polls `done` until it holds; false after the session's limit.
    bool wait_until(const std::function<bool()>& done);
    // The driver's log so far, for a failing test's message.
    std::string log() const;

private:
    void start_session();
    // `limit` bounds the whole exchange (twice the wait limit when not given).
    json::Value request(const char* method, const std::string& path, const std::optional<json::Value>& body,
                        std::optional<std::chrono::milliseconds> limit = std::nullopt);
    json::Value command(const char* method, const std::string& path, const std::optional<json::Value>& body = {});
    PageElement element_of(const json::Value& value);

    Options options_;
    std::uint16_t port_ = 0;
    std::unique_ptr<AppProcess> driver_;
    std::string session_;
};

// Where an end-to-end test leaves what a reviewer may look at (screenshots):
// VRK_TEST_OUTPUT_DIR when set, else a folder under the build's temporary folder.
std::filesystem::path test_output_folder(const std::string& test_name);

}  // namespace vrk::test
