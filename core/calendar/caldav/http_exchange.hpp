// One HTTP exchange of the WebDAV clients over the program's HTTP client
// (core/net/http_client.hpp): the request sent and its whole answer read
// within one limit on the client's clock, failures classed as a time-out, a
// failed connection or anything else. What the requests mean is the CalDAV
// code's; this file knows nothing of WebDAV.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/net/http_client.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::calendar::caldav {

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

// Whether a received header value holds only visible ASCII and tabs, the
// bytes a value taken over into a request or a path may have.
bool is_visible_ascii(std::string_view value);

// A request that got no usable answer: its own text, then the texts of its
// causes from the outermost inwards.
struct HttpFailure {
    enum class Kind { TimedOut, NoConnection, Other };
    Kind kind = Kind::Other;
    std::string text;
    std::vector<std::string> causes;
};

using HttpOutcome = std::variant<HttpAnswer, HttpFailure>;

// Sends the request and reads its answer; all of it must be done within
// `limit` on the client's clock. Past the limit, or when the body breaks off,
// an answer whose head had arrived stands with an empty body; without a head
// the outcome is the failure (a time-out past the limit).
boost::asio::awaitable<HttpOutcome> http_exchange(net::HttpClient& http, net::HttpRequest request,
                                                  time::WaitClock::Duration limit);

}  // namespace vrk::calendar::caldav
