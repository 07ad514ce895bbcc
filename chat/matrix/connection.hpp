// The HTTP side of one homeserver session: requests to the client-server API
// under the homeserver's base address, the access token as a bearer header,
// every request bounded by a limit on the injected clock, answers read up to a
// cap, and failures turned into MatrixError (the server's errcode, a time-out,
// a lost connection). What the endpoints mean is the client's; no retries here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/matrix/matrix_error.hpp"
#include "core/json/strict_parse.hpp"
#include "core/net/http_client.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::chat::matrix {

struct ConnectionOptions {
    // The homeserver's base address, such as "https://chat.example.org";
    // trailing "/" are dropped.
    std::string homeserver;
    // Proxy, extra roots and the clock every limit is measured on.
    net::HttpOptions http;
    // An ordinary request, from sending to the last byte of the answer.
    std::chrono::milliseconds request_limit = std::chrono::seconds(30);
    // A long poll is allowed its own timeout and this much on top, so a
    // server's answer at the end of the wait is not mistaken for silence.
    std::chrono::milliseconds long_poll_margin = std::chrono::seconds(15);
    // A JSON answer larger than this is not a homeserver's.
    std::size_t max_json_bytes = 64 * 1024 * 1024;
};

struct RawAnswer {
    std::string body;
    std::string content_type;
    std::string content_disposition;
};

class Connection {
public:
    explicit Connection(ConnectionOptions options);

    const ConnectionOptions& options() const { return options_; }
    // The base address joined with `path`, which begins with "/".
    std::string url(std::string_view path) const;

    void set_access_token(std::string token);
    std::string access_token() const;

    // Sends `method` to the path (with its query) and reads the JSON answer;
    // `body` when given goes as compact JSON. Unauthorised requests (login)
    // carry no token. `limit` none: the options' request limit.
    boost::asio::awaitable<MxResult<json::Value>> call(std::string method, std::string path,
                                                       std::optional<json::Value> body,
                                                       std::optional<time::WaitClock::Duration> limit = std::nullopt,
                                                       bool authorised = true);

    // The same for bytes both ways (media): the answer's body up to `cap`
    // bytes; a larger one fails as a bad answer without reading the rest.
    boost::asio::awaitable<MxResult<RawAnswer>> call_raw(std::string method, std::string path, std::string body,
                                                         std::string content_type, std::size_t cap,
                                                         std::optional<time::WaitClock::Duration> limit = std::nullopt);

private:
    boost::asio::awaitable<MxResult<RawAnswer>> exchange(net::HttpRequest request, std::size_t cap,
                                                         time::WaitClock::Duration limit);

    ConnectionOptions options_;
    std::shared_ptr<net::HttpClient> http_;
    mutable std::mutex token_mutex_;
    std::string token_;
};

// What is wrong with a homeserver address, or nothing: it must be an http or
// https URL with a host and no query or fragment, so that the API's paths can
// be joined to it.
std::optional<std::string> homeserver_url_fault(std::string_view url);

// A server answer outside 2xx as the error it carries: {"errcode", "error",
// "retry_after_ms"}, or just the status when the body is not that.
MatrixError server_error(int status, std::string_view body);

}  // namespace vrk::chat::matrix
