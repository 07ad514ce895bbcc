// The client of one WebDAV server account: its base URL, its Basic
// authorisation value and its HTTP client (the program's asynchronous one);
// the resolution of the hrefs that servers return; the calendar error of a
// request that got no answer. The requests themselves are the CalDAV
// operations' (caldav_requests.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/calendar/caldav/http_exchange.hpp"
#include "core/error/result.hpp"
#include "core/net/http_client.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::calendar::caldav {

// Immutable after construction; copies share the HTTP client and its connections.
struct DavClient {
    std::string base_url;       // the server URL without trailing "/"
    std::string authorization;  // "Basic " + base64("<user>:<password>")
    std::shared_ptr<net::HttpClient> http;
};

// The longest a whole request may take, its answer read to the end.
inline constexpr std::chrono::seconds kDavRequestLimit{90};

// The calendar side's client: connect time-out 15 s, at most 10 redirects
// followed, to https only, the environment's proxy. Its waits are on `clock`. The URL loses its
// trailing "/" characters but is not trimmed. An http URL of a host other than
// this computer is refused, since Basic sign-in would send the password in
// clear.
Result<DavClient> dav_http_client(std::string_view url, std::string_view user,
                                  std::string_view password,
                                  std::shared_ptr<time::WaitClock> clock = time::steady_clock());

// Sends a request of the client within kDavRequestLimit. A server may name
// its resources by full URLs on other hosts; the sign-in goes only where the
// user pointed the client, so a request elsewhere leaves it off.
boost::asio::awaitable<HttpOutcome> dav_send(const DavClient& client, net::HttpRequest request);

// Whether a request to `url` may carry the sign-in of a client made for
// `base_url`: same scheme, host and port (the default port of the scheme
// when none is written).
bool dav_sign_in_reaches(std::string_view base_url, std::string_view url);

// The request URL of an href: an href of more than 3 bytes that begins with
// "http" is used whole, anything else follows the base URL ("/" put between
// when the href does not begin with one). Nothing is decoded or normalised.
std::string dav_resolve_href(std::string_view base_url, std::string_view href);

// The calendar error of a failed request: "сервер календаря не ответил вовремя"
// on a time-out, "нет соединения с сервером календаря" when no connection
// could be made, else the failure's own text; then ": " and each cause that
// the text does not already hold.
CoreError http_error_chain_text(const HttpFailure& failure);

}  // namespace vrk::calendar::caldav
