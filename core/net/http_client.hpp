// The one HTTP client of the program's asynchronous side: libcurl's multi
// interface driven on the Asio runtime, so a request waits without holding a
// worker. It sends a request, gives the response once its head has arrived and
// hands the body over piece by piece as the network delivers it. Retries,
// statuses and the meaning of bodies belong to the callers.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/net/trust_roots.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::net {

struct HttpOptions {
    // Every request goes through this proxy, whatever its scheme; empty: none
    // (proxies named by the environment are not used either).
    std::string proxy;
    // Hosts that bypass the proxy, by libcurl's rules (comma-separated names,
    // a name matching its subdomains too, "*" for all).
    std::string no_proxy;
    // With no proxy given, the one the environment names (http_proxy,
    // https_proxy, all_proxy, no_proxy, as libcurl reads them) is used.
    bool proxy_from_environment = false;
    std::chrono::milliseconds connect_limit = std::chrono::seconds(15);
    // The longest silence allowed from the start of a request to its head and
    // between two pieces of the body; none: no limit. Waiting callers that
    // hold pieces back do not count as silence.
    std::optional<time::WaitClock::Duration> idle_limit;
    // Trusted beside the built-in roots.
    std::shared_ptr<const ExtraRoots> extra_roots;
    std::shared_ptr<time::WaitClock> clock = time::steady_clock();
    // Redirects followed within one request, at most this many, and only to
    // https; a request's own Authorization header never goes on to another
    // host. 0: none is followed, the redirect is the response.
    long redirects = 0;
};

struct HttpRequest {
    std::string method = "GET";  // any HTTP method token
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent with POST always, with any other method but GET when not empty
};

class HttpClient;
struct HttpTransfer;
struct HttpDriver;

// A response whose head has arrived. Dropping it abandons the transfer.
class HttpResponse {
public:
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    int status() const { return status_; }
    // The value of the last header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
    // Every header line of the head as received (name, value), in order.
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

    // The next piece of the body; none at its end. A transfer that breaks off
    // or stays silent past the idle limit fails with the network kind.
    boost::asio::awaitable<Result<std::optional<std::string>>> next_piece();
    // The rest of the body in one text.
    boost::asio::awaitable<Result<std::string>> read_all();

private:
    friend class HttpClient;
    explicit HttpResponse(std::shared_ptr<HttpTransfer> transfer);
    std::shared_ptr<HttpTransfer> transfer_;
    int status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and waits for the response head. Failures before it
    // (connection, TLS, proxy, the idle limit, a header that cannot be sent)
    // are of the network kind; a connection that could not be established is
    // marked so (is_connect_failure).
    boost::asio::awaitable<Result<HttpResponse>> send(HttpRequest request);

    const HttpOptions& options() const { return options_; }

private:
    boost::asio::awaitable<std::shared_ptr<HttpDriver>> driver();

    HttpOptions options_;
    std::shared_ptr<HttpDriver> driver_;
    std::mutex driver_mutex_;
};

// The body's length as the response head announces it (Content-Length); 0
// when the head names none or names it in any form but plain digits.
std::uint64_t announced_length(const HttpResponse& response);

// Whether the failure is a connection that could not be established (refused,
// unreachable, a name that does not resolve, the connect limit passed).
bool is_connect_failure(const CoreError& error);

// Whether the text can be sent as a header value: no control character but tab, no DEL.
bool is_header_value(std::string_view value);

// Whether the text is an HTTP method token (one or more token characters).
bool is_http_method(std::string_view method);

}  // namespace vrk::net
