// Opening a signed-in IMAP session (TCP, TLS, greeting, LOGIN) against a
// Dovecot on the loopback interface that the benchmark starts itself, and the
// same without the sign-in, which shows how much of the time is Dovecot's
// login. The figure to watch is the median. Needs dovecot installed and root.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

#include "core/mail/imap/session.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/net/tls_client.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/dovecot.hpp"

namespace {

namespace asio = boost::asio;

// TCP, TLS and the greeting, as the session opening does them, without the sign-in.
asio::awaitable<vrk::Result<int>> greeting_only(std::uint16_t port) {
    auto socket = co_await vrk::net::connect_tcp("127.0.0.1", port);
    if (!socket) co_return std::move(socket).error();
    auto tls = vrk::mail::imap_tls_config();
    if (!tls) co_return std::move(tls).error();
    vrk::net::TlsStream stream(std::move(*socket), **tls);
    if (auto bound = vrk::net::bind_server_name(stream.native_handle(), "127.0.0.1"); !bound)
        co_return std::move(bound).error();
    auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
    if (error) co_return vrk::CoreError::io(error.message());
    vrk::mail::imap::Client client(*tls, std::move(stream), "bench");
    auto greeting = co_await client.read_response();
    if (!greeting) co_return vrk::CoreError::imap(greeting.failure().text());
    co_return 0;
}

void GreetOverTls(benchmark::State& state) {
    vrk::test::DovecotServer server(std::vector<vrk::test::DovecotServer::User>{{"bench", "bench-password"}});
    if (!vrk::net::add_test_trust_anchor(server.ca_pem())) {
        state.SkipWithError("the test CA cannot be trusted");
        return;
    }
    boost::asio::io_context io;
    for (auto _ : state) {
        auto greeted = vrk::test::run_async(io, greeting_only(server.port()));
        if (!greeted) {
            state.SkipWithError(greeted.error().text().c_str());
            return;
        }
    }
}

void OpenImapSession(benchmark::State& state) {
    vrk::test::DovecotServer server(std::vector<vrk::test::DovecotServer::User>{{"bench", "bench-password"}});
    if (!vrk::net::add_test_trust_anchor(server.ca_pem())) {
        state.SkipWithError("the test CA cannot be trusted");
        return;
    }
    boost::asio::io_context io;
    for (auto _ : state) {
        auto session = vrk::test::run_async(
            io, vrk::mail::imap_open_session("127.0.0.1", server.port(), "bench",
                                             vrk::mail::ImapAuth::Password{"bench-password"}));
        if (!session) {
            state.SkipWithError(session.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(session);
    }
}

}  // namespace

BENCHMARK(GreetOverTls)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OpenImapSession)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
