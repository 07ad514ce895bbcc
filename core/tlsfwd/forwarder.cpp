// Each relay runs on a strand of its own: its two directions share one TLS
// stream, whose operations must never overlap on two threads.
#include "core/tlsfwd/forwarder.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <optional>

#include "core/log/module_log.hpp"
#include "core/net/tls_client.hpp"

namespace vrk::tlsfwd {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

constexpr int kDeadlineSeconds = 20;
constexpr std::size_t kBufferSize = 8192;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// What every relay of one forwarder shares, read-only.
struct RelayTarget {
    std::string host;
    std::uint16_t port = 0;
    std::shared_ptr<ssl::context> tls;
    ForwarderTiming timing;
};

std::shared_ptr<spdlog::logger> forwarder_log() { return log::module_logger("tlsfwd"); }

// Resolves (off the workers, on the resolver's own thread), connects to the
// first address that answers, and runs the verified TLS handshake.
asio::awaitable<Result<void>> open_remote(ssl::stream<tcp::socket>& remote, const RelayTarget& target) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [resolve_error, addresses] = co_await resolver.async_resolve(target.host, std::to_string(target.port), kTuple);
    if (resolve_error) co_return CoreError::io(resolve_error.message());
    if (addresses.empty()) co_return CoreError::io("could not resolve to any address");
    auto [connect_error, endpoint] = co_await asio::async_connect(remote.next_layer(), addresses, kTuple);
    if (connect_error) co_return CoreError::io(connect_error.message());
    error_code ignored;
    remote.next_layer().set_option(tcp::no_delay(true), ignored);  // small proxy packets must not wait

    if (auto named = net::bind_server_name(remote.native_handle(), target.host); !named.ok()) {
        co_return std::move(named).error();
    }
    auto [handshake_error] = co_await remote.async_handshake(ssl::stream_base::client, kTuple);
    if (handshake_error) co_return CoreError::io(net::tls_handshake_error_text(handshake_error, remote.native_handle()));
    co_return Result<void>();
}

// Sends our close_notify without waiting for the peer's. The TLS stream's own
// shutdown would go on to read the peer's close_notify, competing with the
// other direction, which still reads the remote's answer. So the peer's is
// marked received just while the shutdown starts (it then only writes ours),
// and unmarked before any read can run on this strand.
asio::awaitable<error_code> send_close_notify(ssl::stream<tcp::socket>& remote) {
    struct Wait {
        explicit Wait(const asio::any_io_executor& executor) : wake(executor, asio::steady_timer::time_point::max()) {}
        asio::steady_timer wake;
        std::optional<error_code> outcome;
    };
    auto executor = co_await asio::this_coro::executor;
    auto wait = std::make_shared<Wait>(executor);
    SSL* ssl = remote.native_handle();
    const int received = SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN;
    SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_RECEIVED_SHUTDOWN);
    remote.async_shutdown(asio::bind_executor(executor, [wait](error_code error) {
        wait->outcome = error;
        wait->wake.cancel();
    }));
    SSL_set_shutdown(ssl, (SSL_get_shutdown(ssl) & ~SSL_RECEIVED_SHUTDOWN) | received);
    if (!wait->outcome) co_await wait->wake.async_wait(kTuple);
    co_return wait->outcome.value_or(error_code());
}

// Any failure in either direction ends the relay: both connections close,
// which also ends the other direction's pending operation.
void close_both(tcp::socket& local, ssl::stream<tcp::socket>& remote) {
    error_code ignored;
    local.close(ignored);
    remote.next_layer().close(ignored);
}

asio::awaitable<void> local_to_remote(tcp::socket& local, ssl::stream<tcp::socket>& remote) {
    std::array<char, kBufferSize> buffer;
    for (;;) {
        auto [read_error, n] = co_await local.async_read_some(asio::buffer(buffer), kTuple);
        if (read_error == asio::error::eof) {
            // Everything read was written already; now end the remote's input.
            error_code ignored;
            if (co_await send_close_notify(remote)) {
                close_both(local, remote);
                co_return;
            }
            remote.next_layer().shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
        if (read_error) break;
        auto [write_error, written] = co_await asio::async_write(remote, asio::buffer(buffer.data(), n), kTuple);
        if (write_error) break;
    }
    close_both(local, remote);
}

asio::awaitable<void> remote_to_local(ssl::stream<tcp::socket>& remote, tcp::socket& local) {
    std::array<char, kBufferSize> buffer;
    for (;;) {
        auto [read_error, n] = co_await remote.async_read_some(asio::buffer(buffer), kTuple);
        if (read_error == asio::error::eof) {  // the remote's close_notify
            error_code ignored;
            local.shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
        if (read_error) break;
        auto [write_error, written] = co_await asio::async_write(local, asio::buffer(buffer.data(), n), kTuple);
        if (write_error) break;
    }
    close_both(local, remote);
}

asio::awaitable<void> tls_forward_connection(tcp::socket local, std::shared_ptr<const RelayTarget> target) {
    auto executor = co_await asio::this_coro::executor;
    ssl::stream<tcp::socket> remote(executor, *target->tls);
    asio::steady_timer deadline(executor, target->timing.second * kDeadlineSeconds);

    // Nothing is read from the local client until the remote side is ready.
    auto first = co_await (open_remote(remote, *target) || deadline.async_wait(kTuple));
    auto log = forwarder_log();
    if (first.index() == 1) {
        log->warn("telegram-tls: {}:{} — нет ответа {} с", target->host, target->port, kDeadlineSeconds);
        co_return;
    }
    if (const auto& opened = std::get<0>(first); !opened.ok()) {
        log->warn("telegram-tls: {}:{} — {}", target->host, target->port, opened.error().detail());
        co_return;
    }
    co_await (local_to_remote(local, remote) && remote_to_local(remote, local));
}

}  // namespace

struct TlsForwarder::Listener {
    Listener(const asio::any_io_executor& base, tcp::acceptor open_acceptor, std::shared_ptr<const RelayTarget> t)
        : executor(base), acceptor(std::move(open_acceptor)), target(std::move(t)) {}
    asio::any_io_executor executor;
    tcp::acceptor acceptor;  // used on its own strand
    std::shared_ptr<const RelayTarget> target;
};

namespace {

asio::awaitable<void> tls_forwarder_accept_loop(std::shared_ptr<TlsForwarder::Listener> listener) {
    for (;;) {
        const asio::any_io_executor relay_strand = asio::make_strand(listener->executor);
        auto [error, socket] = co_await listener->acceptor.async_accept(relay_strand, kTuple);
        if (!listener->acceptor.is_open()) co_return;  // the handle was dropped
        if (error) continue;                           // a failed accept costs only that connection
        asio::co_spawn(relay_strand, tls_forward_connection(std::move(socket), listener->target), asio::detached);
    }
}

}  // namespace

TlsForwarder::TlsForwarder(std::shared_ptr<Listener> listener, std::string host, std::uint16_t remote_port,
                           std::uint16_t local_port)
    : listener_(std::move(listener)), host_(std::move(host)), remote_port_(remote_port), local_port_(local_port) {}

TlsForwarder& TlsForwarder::operator=(TlsForwarder&& other) noexcept {
    if (this != &other) {
        stop();
        listener_ = std::move(other.listener_);
        host_ = std::move(other.host_);
        remote_port_ = other.remote_port_;
        local_port_ = other.local_port_;
    }
    return *this;
}

TlsForwarder::~TlsForwarder() { stop(); }

void TlsForwarder::stop() {
    if (!listener_) return;
    auto listener = std::move(listener_);
    asio::post(listener->acceptor.get_executor(), [listener] {
        error_code ignored;
        listener->acceptor.close(ignored);
    });
}

Result<TlsForwarder> start_tls_forwarder(const asio::any_io_executor& executor, std::string host,
                                         std::uint16_t remote_port, ForwarderTiming timing) {
    auto accept_strand = asio::make_strand(executor);
    tcp::acceptor acceptor(accept_strand);
    error_code error;
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    acceptor.open(loopback.protocol(), error);
    if (!error) acceptor.bind(loopback, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return CoreError::io(error.message());
    const tcp::endpoint local = acceptor.local_endpoint(error);
    if (error) return CoreError::io(error.message());

    if (!net::is_ip_address(host) && !net::is_dns_name(host)) return CoreError::io("invalid dns name");
    VRK_TRY_ASSIGN(auto tls, net::make_tls_client_context());

    auto target = std::make_shared<RelayTarget>(RelayTarget{host, remote_port, std::move(tls), timing});
    auto listener = std::make_shared<TlsForwarder::Listener>(executor, std::move(acceptor), std::move(target));
    asio::co_spawn(accept_strand, tls_forwarder_accept_loop(listener), asio::detached);
    return TlsForwarder(std::move(listener), std::move(host), remote_port, local.port());
}

}  // namespace vrk::tlsfwd
