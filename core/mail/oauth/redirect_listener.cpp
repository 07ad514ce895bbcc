// Only the callback with this sign-in's state may end the wait: any process on
// the computer can reach a loopback port, and none of them may stop a sign-in
// by sending a false callback, nor hold the listener by sending nothing.
#include "core/mail/oauth/redirect_listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include "core/mail/oauth/done_page.hpp"
#include "core/text/percent_encoding.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Upper bound of the single read a connection gets; whatever follows stays unread.
constexpr std::size_t kRequestBytes = 8192;
// The zero length tells the browser the answer is complete without a body.
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

// What one connection brought: the request's first bytes, or nothing when it
// failed or sent nothing in time.
asio::awaitable<std::optional<std::string>> read_request(tcp::socket& socket,
                                                         std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    std::array<char, kRequestBytes> buffer{};
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    // Whichever finishes first cancels the other, so a silent connection costs at most the limit.
    // Index 0 is the read.
    auto first = co_await (socket.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable)) ||
                           timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (first.index() != 0) co_return std::nullopt;
    const auto [error, n] = std::get<0>(first);
    // A peer that closes without sending arrives here as an end-of-file error.
    if (error) co_return std::nullopt;
    co_return std::string(buffer.data(), n);
}

// Write and close errors are dropped, since the browser may already be gone and the verdict does
// not depend on delivery. The response is only viewed, so the caller must keep it alive until the
// await ends.
asio::awaitable<void> answer(tcp::socket& socket, std::string_view response) {
    (void)co_await asio::async_write(socket, asio::buffer(response), asio::as_tuple(asio::use_awaitable));
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace

// "GET /callback?code=1 HTTP/1.1" gives "/callback?code=1"; empty or one-word input gives "/".
std::string request_target(std::string_view request) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first_start = request.find_first_not_of(kBlanks);
    if (first_start == std::string_view::npos) return "/";
    const std::size_t first_end = request.find_first_of(kBlanks, first_start);
    if (first_end == std::string_view::npos) return "/";
    const std::size_t second_start = request.find_first_not_of(kBlanks, first_end);
    if (second_start == std::string_view::npos) return "/";
    const std::size_t second_end = request.find_first_of(kBlanks, second_start);
    // When the target runs to the end of the bytes, second_end is npos and substr clamps the
    // oversized length to what is left.
    return std::string(request.substr(second_start, second_end - second_start));
}

// "/callback?a=1&&b&a=2" gives a = "2" and b = "": empty pairs are skipped, and a name without '='
// gets an empty value.
std::map<std::string, std::string> query_parameters(std::string_view target) {
    std::map<std::string, std::string> out;
    target = target.substr(0, target.find('#'));
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return out;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        // Splitting comes before decoding, so an encoded %26 or %3D inside a value does not break
        // the pair. Without '=', eq is npos and the whole pair is the name.
        std::string name = text::percent_decode(pair.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? std::string() : text::percent_decode(pair.substr(eq + 1), true);
        out[std::move(name)] = std::move(value);
    }
    return out;
}

Result<RedirectListener> RedirectListener::open(asio::any_io_executor executor) {
    boost::system::error_code error;
    tcp::acceptor acceptor(executor);
    // Port 0 lets the system pick a free port; the real number is read back with local_endpoint
    // after the bind.
    const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(loopback.protocol(), error);
    // Each step runs only if the one before it succeeded, so error keeps the first failure.
    if (!error) acceptor.bind(loopback, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return CoreError::io(error.message());
    const auto local = acceptor.local_endpoint(error);
    if (error) return CoreError::io(error.message());
    return RedirectListener(std::move(acceptor), local.port());
}

std::string RedirectListener::redirect_uri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/callback";
}

// Harmless when repeated. An accept still pending ends with an error, which serve_until returns as
// an input-output failure.
void RedirectListener::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

// Connections are taken one at a time: read, judged, answered, and only then is the next accepted.
// The judge decides both the page and whether to stop, so the two public waits differ only in
// their judges and in what they make of the query.
asio::awaitable<Result<RedirectListener::Query>> RedirectListener::serve_until(
    std::function<Verdict(const Query&)> judge, std::chrono::steady_clock::duration read_limit) {
    while (true) {
        auto [accept_error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
        if (accept_error) co_return CoreError::io(accept_error.message());
        const auto request = co_await read_request(socket, read_limit);
        // Leaving the iteration destroys the socket, which closes the connection without an
        // answer.
        if (!request) continue;
        const std::string target = request_target(*request);
        // Browsers also ask for things such as /favicon.ico, which must not reach the judge.
        if (target.size() < 9 || !target.starts_with("/callback")) {
            co_await answer(socket, kNotFound);
            continue;
        }
        Query params = query_parameters(target);
        const Verdict verdict = judge(params);
        // The page is written before the verdict can end the wait, so the browser gets its answer
        // before the caller goes on.
        co_await answer(socket, oauth_done_page(verdict.done_page));
        if (!verdict.ends_wait) continue;
        close();
        co_return params;
    }
}

asio::awaitable<Result<std::string>> RedirectListener::wait_for_code(std::string state,
                                                                     std::chrono::steady_clock::duration read_limit) {
    // A callback without our state is not the provider's answer to this sign-in.
    auto params = co_await serve_until(
        [&](const Query& query) {
            const auto state_it = query.find("state");
            const bool ours = state_it != query.end() && state_it->second == state;
            const bool accepted = ours && query.contains("code");
            // With the right state, a code shows success and an error shows failure, and both end
            // the wait. With a wrong state the failure page is shown and the wait goes on.
            return Verdict{accepted && !query.contains("error"), ours};
        },
        read_limit);
    if (!params) co_return std::move(params).error();
    // Looked up before the code, so a callback carrying both counts as a refusal.
    if (const auto error = params->find("error"); error != params->end())
        co_return CoreError::auth("провайдер отклонил вход: " + error->second);
    const auto code = params->find("code");
    if (code == params->end()) co_return CoreError::auth("неверный state — возможна подмена редиректа");
    co_return code->second;
}

// Unlike wait_for_code, the right state alone does not end this wait, and an "error" parameter is
// handed back in the query rather than turned into a failure, so the caller must look for it.
asio::awaitable<Result<RedirectListener::Query>> RedirectListener::wait_for_return(
    std::string state, std::vector<std::string> keys, std::chrono::steady_clock::duration read_limit) {
    co_return co_await serve_until(
        [&](const Query& query) {
            const auto state_it = query.find("state");
            const bool ours = state_it != query.end() && state_it->second == state;
            bool carries = false;
            // With no keys this stays false, and no callback can end the wait.
            for (const auto& key : keys) carries = carries || query.contains(key);
            const bool accepted = ours && carries;
            return Verdict{accepted && !query.contains("error"), accepted};
        },
        read_limit);
}

}  // namespace vrk::mail
