// One HTTP exchange of the WebDAV clients over libcurl: any method, request
// headers and body in, status, headers and body out, failures classed as a
// time-out, a failed connection or anything else. What the requests mean is
// the CalDAV code's; this file knows nothing of WebDAV.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vrk::calendar::caldav {

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::optional<std::string> body;
};

struct HttpAnswer {
    long status = 0;
    // The header lines of the final response as received (name, raw value bytes).
    std::vector<std::pair<std::string, std::string>> headers;
    // The body with malformed UTF-8 replaced, so it is always valid text; empty
    // when it could not be read to its end.
    std::string body;

    // The value of the first header of that name (ASCII case ignored).
    std::optional<std::string_view> header(std::string_view name) const;
};

// A request that got no usable answer: its own text, then the texts of its
// causes from the outermost inwards.
struct HttpFailure {
    enum class Kind { TimedOut, NoConnection, Other };
    Kind kind = Kind::Other;
    std::string text;
    std::vector<std::string> causes;
};

using HttpOutcome = std::variant<HttpAnswer, HttpFailure>;

struct HttpSettings {
    // Zero: no limit of its own (the total limit still bounds the connection).
    std::chrono::milliseconds connect_timeout{0};
    std::chrono::milliseconds total_timeout{0};
    bool follow_redirects = true;
};

// An HTTP client: its settings and a pool of open connections that the
// exchanges of all its copies share. Safe to use from several threads.
class HttpClient {
  public:
    // Nothing, with the reason in `why`, when libcurl cannot give a client.
    static std::shared_ptr<HttpClient> make(HttpSettings settings, std::string& why);

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Blocking: run it off the asynchronous workers. http and https; answers are
    // verified against our trust roots, and a redirect leads only to https. A
    // custom Authorization header is not sent to another host after a redirect.
    HttpOutcome exchange(const HttpRequest& request) const;

  private:
    struct Pool;
    HttpClient(HttpSettings settings, std::unique_ptr<Pool> pool);

    HttpSettings settings_;
    std::unique_ptr<Pool> pool_;
};

// Whether the text is an HTTP method token (one or more token characters).
bool is_http_method(std::string_view method);


}  // namespace vrk::calendar::caldav
