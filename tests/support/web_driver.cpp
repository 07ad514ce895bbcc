/*
 * Runs WebKitWebDriver as a child process and turns method calls into JSON exchanges with it.
 * request carries one HTTP exchange and judges the transport and the JSON; command adds the
 * session's path and turns a protocol error into an exception, and the page methods build on
 * command. The page may redraw between two calls, which makes an element id stale, so the
 * searching and waiting methods look elements up again rather than hold on to them. The
 * constructor returns with a session open, and the destructor ends that session before it stops
 * the driver.
 */
#include "tests/support/web_driver.hpp"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "core/net/curl_transfer.hpp"
#include "core/text/base64.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

// The W3C protocol's key for an element reference in answers and arguments.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

json::Value css(const std::string& selector) { return {{"using", "css selector"}, {"value", selector}}; }

}  // namespace

WebDriverSession::WebDriverSession(Options options) : options_(std::move(options)) {
    // Now and then, on a machine loaded with other tests, the driver never hears
    // from the window it launched and the new session waits until it times out.
    // A fresh driver and window are tried then; the failed try's log is kept in
    // the test's output.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            start_session();
            return;
        } catch (const std::runtime_error& e) {
            // The last try's exception goes to the caller. Exceptions other than
            // std::runtime_error are not retried.
            if (attempt == kTries) throw;
            std::cerr << "WebDriver session, try " << attempt << " of " << kTries << " failed: " << e.what() << "\n"
                      << log() << std::endl;
            // The failed driver and what it launched must go before the next try, or a stray
            // window would stay on the display. driver_ is still null if the try failed before
            // creating it.
            if (driver_) driver_->kill_with_children();
            driver_.reset();
        }
    }
}

void WebDriverSession::start_session() {
    port_ = free_loopback_port();
    driver_ = std::make_unique<AppProcess>(
        "/usr/bin/WebKitWebDriver",
        AppProcess::Options{{"--port=" + std::to_string(port_), "--host=127.0.0.1"}, options_.env, options_.log_file});
    // A request sent before the driver listens would be refused at once, so the port is polled
    // first.
    if (!wait_until([&] { return accepts_connections(port_); }))
        throw std::runtime_error("WebKitWebDriver did not listen (is webkit2gtk-driver installed?): " + log());

    json::Value args = json::Value::array({"--webdriver"});
    for (const auto& arg : options_.args) args.push_back(arg);
    // Under alwaysMatch the driver must honour the binary and its arguments or refuse the session.
    const json::Value capabilities = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", options_.executable}, {"args", args}}}}}}}};
    // Uses request, as command needs a session id that does not exist yet. The limit is one
    // wait_limit instead of the default two, so with 60 seconds a stuck launch is given up after
    // one minute and the next try begins.
    const json::Value answer = request("POST", "/session", capabilities, options_.wait_limit);
    // A protocol error also arrives under "value", so the session id is what tells success from
    // failure.
    if (!answer.contains("value") || !answer["value"].contains("sessionId"))
        throw std::runtime_error("no WebDriver session: " + answer.dump() + "\n" + log());
    session_ = answer["value"]["sessionId"].get<std::string>();
}

WebDriverSession::~WebDriverSession() {
    // An empty id means there is no session to end. The exception is caught because one leaving a
    // destructor would terminate the test program.
    if (!session_.empty()) {
        try {
            request("DELETE", "/session/" + session_, std::nullopt);
        } catch (const std::exception&) {
            // The driver is stopped below either way.
        }
    }
    if (driver_) {
        // The driver gets SIGTERM and up to ten seconds to exit.
        driver_->send_signal(SIGTERM);
        driver_->wait(std::chrono::seconds(10));
    }
}

// The HTTP status is not examined here: an error answer comes back as JSON like any other, and
// command or start_session decides what it means.
json::Value WebDriverSession::request(const char* method, const std::string& path,
                                      const std::optional<json::Value>& body,
                                      std::optional<std::chrono::milliseconds> limit) {
    net::CurlTransfer transfer = net::new_curl_transfer();
    if (!transfer) throw std::runtime_error("libcurl: no transfer");
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    // libcurl keeps a pointer to the posted text rather than a copy, so this string has to live
    // until the transfer has been performed.
    const std::string text = body ? body->dump() : std::string();
    net::CappedBody answer(64u << 20);  // a screenshot of a large window is a few megabytes
    net::CurlHeaders headers(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    CURL* t = transfer.get();
    curl_easy_setopt(t, CURLOPT_URL, url.c_str());
    curl_easy_setopt(t, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(t, CURLOPT_HTTPHEADER, headers.get());
    // Bypasses a proxy set in the environment, which could not reach this machine's loopback
    // address for us.
    curl_easy_setopt(t, CURLOPT_NOPROXY, "*");
    // Without a limit of its own an exchange gets twice the wait limit, 120,000 ms by default.
    curl_easy_setopt(t, CURLOPT_TIMEOUT_MS, static_cast<long>(limit ? limit->count() : options_.wait_limit.count() * 2));
    if (body) {
        curl_easy_setopt(t, CURLOPT_POSTFIELDS, text.c_str());
        curl_easy_setopt(t, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
    }
    net::collect_body(t, answer);
    const CURLcode code = curl_easy_perform(t);
    if (code != CURLE_OK) throw std::runtime_error(std::string("WebDriver ") + method + " " + path + ": " + curl_easy_strerror(code));
    auto parsed = json::parse_strict(answer.text);
    if (!parsed) throw std::runtime_error("WebDriver answered no JSON: " + answer.text);
    return std::move(*parsed);
}

json::Value WebDriverSession::command(const char* method, const std::string& path, const std::optional<json::Value>& body) {
    // The protocol wants a JSON object with each POST, even for a command without parameters such
    // as a click, so a missing body is sent as {}.
    json::Value answer = request(method, "/session/" + session_ + path, body ? body : std::optional<json::Value>(json::Value::object()));
    json::Value value = answer.contains("value") ? answer["value"] : json::Value();
    // Failures are recognised by this key in the value. The whole value goes into the message, and
    // find_all searches that message for the error's name.
    if (value.is_object() && value.contains("error"))
        throw std::runtime_error(std::string("WebDriver ") + method + " " + path + ": " + value.dump());
    return value;
}

PageElement WebDriverSession::element_of(const json::Value& value) { return {value.at(kElementKey).get<std::string>()}; }

std::optional<PageElement> WebDriverSession::find(const std::string& selector) {
    // Searches for the plural because no match is then an empty list; the protocol's
    // single-element search reports an error instead.
    auto all = find_all(selector);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<PageElement> WebDriverSession::find_all(const std::string& selector) {
    // The driver fails a search when a matched element leaves the page while it
    // is collected (the page redrew in between); searching again sees the new one.
    for (int attempt = 1;; ++attempt) {
        try {
            std::vector<PageElement> found;
            for (const auto& value : command("POST", "/elements", css(selector))) found.push_back(element_of(value));
            return found;
        } catch (const std::runtime_error& e) {
            // Up to five searches are made, one right after another. Any error but a stale element
            // is rethrown on its first appearance.
            if (attempt == 5 || std::string_view(e.what()).find("stale element reference") == std::string_view::npos) throw;
        }
    }
}

PageElement WebDriverSession::wait_for(const std::string& selector, const std::string& contained) {
    std::optional<PageElement> hit;
    const bool came = wait_until([&] {
        for (const auto& element : find_all(selector)) {
            try {
                // With no text asked for, the first match is taken without another exchange.
                // Otherwise each element's text is fetched, and one that went stale is skipped in
                // favour of the next.
                if (contained.empty() || text(element).find(contained) != std::string::npos) {
                    hit = element;
                    return true;
                }
            } catch (const std::runtime_error&) {
                // The element went while it was read: the page redrew; look again.
            }
        }
        return false;
    });
    if (!came) {
        // Describes the page for the failure message. If even that fails, its error text takes the
        // place of the page's, so the selector that never came is still reported.
        std::string body;
        try {
            body = execute("return document.body.innerText").get<std::string>();
        } catch (const std::exception& e) {
            body = e.what();
        }
        throw std::runtime_error("no element " + selector + (contained.empty() ? "" : " with «" + contained + "»") +
                                 " came; the page reads:\n" + body);
    }
    return *hit;
}

bool WebDriverSession::wait_gone(const std::string& selector) {
    return wait_until([&] { return find_all(selector).empty(); });
}

void WebDriverSession::click(const PageElement& element) { command("POST", "/element/" + element.id + "/click"); }

void WebDriverSession::type(const PageElement& element, const std::string& text) {
    command("POST", "/element/" + element.id + "/clear");
    command("POST", "/element/" + element.id + "/value", json::Value{{"text", text}});
}

void WebDriverSession::send_keys(const PageElement& element, const std::string& text) {
    command("POST", "/element/" + element.id + "/value", json::Value{{"text", text}});
}

std::string WebDriverSession::text(const PageElement& element) {
    return command("GET", "/element/" + element.id + "/text", std::nullopt).get<std::string>();
}

std::optional<std::string> WebDriverSession::attribute(const PageElement& element, const std::string& name) {
    const json::Value value = command("GET", "/element/" + element.id + "/attribute/" + name, std::nullopt);
    // Null means the element lacks the attribute; one that is present but empty gives an empty
    // string.
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

std::string WebDriverSession::property(const PageElement& element, const std::string& name) {
    const json::Value value = command("GET", "/element/" + element.id + "/property/" + name, std::nullopt);
    // Strings come back bare and anything else as JSON text: a ticked checkbox's "checked" gives
    // "true", a missing property "null".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

bool WebDriverSession::enabled(const PageElement& element) {
    return command("GET", "/element/" + element.id + "/enabled", std::nullopt).get<bool>();
}

// The script is treated as a function body, so it must use return to hand back a value; args reach
// it as arguments[0] onwards.
json::Value WebDriverSession::execute(const std::string& script, const json::Value& args) {
    return command("POST", "/execute/sync", json::Value{{"script", script}, {"args", args}});
}

void WebDriverSession::resize_window(int width, int height) {
    command("POST", "/window/rect", json::Value{{"width", width}, {"height", height}});
}

void WebDriverSession::screenshot(const std::filesystem::path& file) {
    // The driver's picture waits for the page's next drawing, and a page where
    // nothing moves (no caret, no animation) may not draw again before the
    // request gives up: a near-transparent pixel in a corner flickers while
    // the picture is taken.
    execute(R"(const t = document.createElement('div');
        t.id = 'vrk-shot-tick';
        t.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647;background:#000';
        t.animate([{opacity: 0.01}, {opacity: 0.02}], {duration: 100, iterations: Infinity, direction: 'alternate'});
        document.documentElement.appendChild(t);)");
    const auto encoded = command("GET", "/screenshot", std::nullopt).get<std::string>();
    // The optional chaining tolerates a page that replaced its document while the picture was
    // taken.
    execute("document.getElementById('vrk-shot-tick')?.remove()");
    auto bytes = text::base64_decode(encoded);
    if (!bytes) throw std::runtime_error("the screenshot is not base64");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!out) throw std::runtime_error("screenshot not written: " + file.string());
}

bool WebDriverSession::wait_until(const std::function<bool()>& done) {
    // The qualifier is needed: inside the class the plain name finds this one-argument member and
    // hides the free function.
    return test::wait_until(done, options_.wait_limit);
}

std::string WebDriverSession::log() const { return read_file(options_.log_file); }

std::filesystem::path test_output_folder(const std::string& test_name) {
    const char* given = std::getenv("VRK_TEST_OUTPUT_DIR");
    // An empty variable counts as unset; the fallback is test-output under the current directory.
    const std::filesystem::path root = given && *given ? std::filesystem::path(given) : std::filesystem::current_path() / "test-output";
    const auto folder = root / test_name;
    // Callers can write at once. An existing folder is kept with its contents, so pictures from
    // earlier runs may remain.
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace vrk::test
