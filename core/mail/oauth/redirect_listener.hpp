// The loopback listener an OAuth sign-in redirects the browser to: on
// 127.0.0.1 only, a port of the system's choice, one request read per
// connection. Requests for anything but the callback get 404 and the wait goes
// on; so does a callback that does not carry this sign-in's state.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::mail {

class RedirectListener {
public:
    // Input-output kind with the system's text when the port cannot be opened.
    static Result<RedirectListener> open(boost::asio::any_io_executor executor);

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>/callback"
    std::string redirect_uri() const;

    // The authorisation code of the callback that carries `state`. Fails with
    // the authorisation kind when the provider answers with "error" (or with
    // neither code nor error) under the right state; with the input-output kind
    // when the listener itself fails. A connection that sends nothing within
    // `read_limit` is dropped and the wait goes on.
    boost::asio::awaitable<Result<std::string>> wait_for_code(std::string state,
                                                              std::chrono::steady_clock::duration read_limit =
                                                                  std::chrono::seconds(10));

    // The query of the first callback that carries `state` and one of
    // `keys` (decoded; of a repeated name the last value). Any other callback
    // is shown the failure page and the wait goes on. The page says the
    // sign-in is done unless the callback carries "error". Fails only with the
    // input-output kind when the listener itself fails.
    boost::asio::awaitable<Result<std::map<std::string, std::string>>> wait_for_return(
        std::string state, std::vector<std::string> keys,
        std::chrono::steady_clock::duration read_limit = std::chrono::seconds(10));

    void close();

private:
    using Query = std::map<std::string, std::string>;
    // How one callback is taken: whether its page says the sign-in is done, and
    // whether it ends the wait.
    struct Verdict {
        bool done_page = false;
        bool ends_wait = false;
    };
    // Serves connections until a callback's verdict ends the wait, and gives
    // that callback's query.
    boost::asio::awaitable<Result<Query>> serve_until(std::function<Verdict(const Query&)> judge,
                                                      std::chrono::steady_clock::duration read_limit);

    RedirectListener(boost::asio::ip::tcp::acceptor acceptor, std::uint16_t port)
        : acceptor_(std::move(acceptor)), port_(port) {}

    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
};

// The request target of an HTTP request's first bytes: the second field when
// split at white space, "/" when there is none.
std::string request_target(std::string_view request);

// The query parameters of a target, form-decoded; of repeated names the last
// value counts.
std::map<std::string, std::string> query_parameters(std::string_view target);

}  // namespace vrk::mail
