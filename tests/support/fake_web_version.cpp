/*
 * Plays both the web version and the user's browser in a sign-in. `start` files the application's
 * port and state under a new id, `browse` finds them by that id and carries the key to the
 * application's listener, and `finish` trades id and key for tokens, which `refresh` then renews.
 * The answers, the browser threads and the test's setters share their state under `mu_`, and one
 * counter, `issued_`, numbers sign-ins and refreshes alike.
 */
#include "tests/support/fake_web_version.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"

namespace vrk::test {
namespace {

CannedAnswer json_answer(int status, const json::Value& value) { return {status, json::to_json_text(value), {}}; }

CannedAnswer refusal(int status, const std::string& error) { return json_answer(status, {{"error", error}}); }

// Looks for the whole header line, both line ends included, so a value such as "10" does not pass
// for "1".
bool from_the_application(const SeenRequest& request) {
    return request.head.find("\r\nx-vorna: 1\r\n") != std::string::npos;
}

// For "...client_id=web&state=start-1" and "state" this gives "start-1". When no "&" follows, the
// count passed to substr is larger than what is left, and substr stops at the end of the URL.
std::string query_value(const std::string& url, const std::string& name) {
    const auto at = url.find(name + "=");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 1;
    return url.substr(start, url.find('&', start) - start);
}

}  // namespace

FakeWebVersion::FakeWebVersion(std::vector<std::string> hosts)
    : ca_(folder_.path(), "Vorna Web Version Test CA", "web-version") {
    hosts.push_back("127.0.0.1");
    server_ = std::make_unique<WebResponder>(ca_.issue_server("web-version-server", hosts));
    server_->answer_with("/v1/admin/config", [this](const SeenRequest&) {
        std::lock_guard lock(mu_);
        return json_answer(200, {{"web", web_address_}, {"org", "Тестовая организация"}});
    });
    server_->answer_with("/api/yandex/app/start", [this](const SeenRequest& r) { return start(r); });
    server_->answer_with("/api/yandex/app/finish", [this](const SeenRequest& r) { return finish(r); });
    server_->answer_with("/api/yandex/app/refresh", [this](const SeenRequest& r) { return refresh(r); });
}

// The order matters: a browser may still be in the middle of a sign-in that needs the server, so
// the browsers are joined first. The server goes next, by hand, because its handlers use the mutex
// and the maps, which are declared after it and would otherwise be destroyed before it.
FakeWebVersion::~FakeWebVersion() {
    for (auto& browser : browsers_) browser.join();
    server_.reset();
}

void FakeWebVersion::set_web_address(std::string address) {
    std::lock_guard lock(mu_);
    web_address_ = std::move(address);
}

void FakeWebVersion::set_mailbox(std::string address) {
    std::lock_guard lock(mu_);
    mailbox_ = std::move(address);
}

void FakeWebVersion::set_refresh_token(std::string token) {
    std::lock_guard lock(mu_);
    refresh_token_ = std::move(token);
}

void FakeWebVersion::refuse_consent(bool refuse) {
    std::lock_guard lock(mu_);
    refuse_ = refuse;
}

std::vector<std::string> FakeWebVersion::api_calls() const {
    std::vector<std::string> calls;
    for (const auto& request : server_->requests())
        if (request.target.starts_with("/api/")) calls.push_back(request.target.substr(5));
    return calls;
}

// Takes the path as `api_calls` gives it, without "/api/", and compares it whole.
std::vector<std::string> FakeWebVersion::bodies_of(const std::string& path) const {
    std::vector<std::string> bodies;
    for (const auto& request : server_->requests())
        if (request.target == "/api/" + path) bodies.push_back(request.body);
    return bodies;
}

CannedAnswer FakeWebVersion::start(const SeenRequest& request) {
    if (!from_the_application(request)) return refusal(403, "запрос не от приложения");
    auto body = json::parse_strict(request.body);
    if (!body || !body->is_object() || !(*body)["port"].is_number_unsigned() || !(*body)["state"].is_string())
        return refusal(400, "неверный запрос");
    std::lock_guard lock(mu_);
    // The first sign-in gets id "start-1" and key "key-1". The id travels in the answer, but the
    // key does not: the application learns it only from the browser's return.
    const std::string id = "start-" + std::to_string(++issued_);
    sign_ins_[id] = SignIn{(*body)["port"].get<std::uint16_t>(), (*body)["state"].get<std::string>(),
                           "key-" + std::to_string(issued_)};
    return json_answer(200, {{"id", id},
                             {"url", "https://oauth.yandex.ru/authorize?response_type=code&client_id=web&state=" + id}});
}

CannedAnswer FakeWebVersion::finish(const SeenRequest& request) {
    if (!from_the_application(request)) return refusal(403, "запрос не от приложения");
    auto body = json::parse_strict(request.body);
    if (!body || !body->is_object()) return refusal(400, "неверный запрос");
    std::lock_guard lock(mu_);
    const auto it = sign_ins_.find((*body).value("id", ""));
    // An unknown id and a wrong key get the same refusal, and a wrong key leaves the sign-in open
    // for another try.
    if (it == sign_ins_.end() || (*body).value("k", "") != it->second.key)
        return refusal(400, "вход через Яндекс не подтверждён");
    // The key works once: a second `finish` with the same id finds nothing and is refused.
    sign_ins_.erase(it);
    return json_answer(200, {{"email", mailbox_},
                             {"accessToken", "web-access-" + std::to_string(issued_)},
                             {"refreshToken", refresh_token_},
                             {"expiresIn", 3600}});
}

CannedAnswer FakeWebVersion::refresh(const SeenRequest& request) {
    if (!from_the_application(request)) return refusal(403, "запрос не от приложения");
    auto body = json::parse_strict(request.body);
    std::lock_guard lock(mu_);
    // A refresh token is good once: the answer carries its successor.
    if (!body || !body->is_object() || (*body).value("refresh_token", "") != refresh_token_)
        return refusal(400, "invalid_grant");
    // After one sign-in and no other refresh, `issued_` goes from 1 to 2, so the answer carries
    // "web-refresh-2" and "web-access-2". A refused request leaves the honoured token as it was.
    refresh_token_ = "web-refresh-" + std::to_string(++issued_);
    return json_answer(200, {{"accessToken", "web-access-" + std::to_string(issued_)},
                             {"refreshToken", refresh_token_},
                             {"expiresIn", 3600}});
}

void FakeWebVersion::open_in_browser(const std::string& url) {
    std::lock_guard lock(mu_);
    // The thread gets its own copy of the URL, as the caller's string may be gone before it runs.
    browsers_.emplace_back([this, url] { browse(url); });
}

// After the consent at Yandex, the web version sends the browser to the
// application's listener; the browser first asks it for its icon, as browsers do.
void FakeWebVersion::browse(std::string url) {
    SignIn sign_in;
    bool refuse = false;
    {
        // Only the copying happens under the lock. The application may call `finish` before it
        // answers the callback, and `finish` needs `mu_`, so holding it through the requests below
        // could block both sides for good.
        std::lock_guard lock(mu_);
        const auto it = sign_ins_.find(query_value(url, "state"));
        if (it == sign_ins_.end()) return;
        sign_in = it->second;
        refuse = refuse_;
    }
    // The state in the Yandex address is the sign-in's id, while the one sent back here is the
    // application's own, as it gave it to `start`.
    const std::string callback = "/callback?state=" + sign_in.state + (refuse ? "&error=access_denied" : "&k=" + sign_in.key);
    for (const std::string& target : {std::string("/favicon.ico"), callback}) {
        namespace asio = boost::asio;
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        boost::system::error_code error;
        socket.connect({asio::ip::make_address("127.0.0.1"), sign_in.port}, error);
        if (error) return;
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        asio::write(socket, asio::buffer(request), error);
        std::string page;
        // Reads until the listener closes the connection; only then does the next request go out.
        asio::read(socket, asio::dynamic_buffer(page), error);
    }
}

}  // namespace vrk::test
