// The local TLS forwarder between a plain client and a TLS-only proxy: the
// proxy address, verification of the remote, the 20-second deadline, the
// half-close that must still deliver the remote's answer, and the listener's
// life. Every server runs on 127.0.0.1 in the test's own io_context.
#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <netinet/in.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/net/trust_roots.hpp"
#include "core/tlsfwd/forwarder.hpp"
#include "core/tlsfwd/proxy_url.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::tlsfwd {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;
// With this token an awaited operation hands its error back as a value to bind, as in "auto
// [error, n]". Plain use_awaitable would throw instead, and ask() would leave before it could
// record in client.ended how the connection finished.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

TEST(TlsProxyUrl, ReadsOnlyTheTlsForm) {
    struct Case {
        const char* text;
        std::optional<TlsProxyUrl> url;
    };
    const Case cases[] = {
        {"socks5+tls://proxy.firm.ru:443", TlsProxyUrl{"", "proxy.firm.ru", 443}},
        {"socks5+tls://user:p@ss@proxy.firm.ru:+1080", TlsProxyUrl{"user:p@ss", "proxy.firm.ru", 1080}},
        {"socks5+tls://[2001:db8::1]:443", TlsProxyUrl{"", "2001:db8::1", 443}},
        {"socks5+tls://:443", TlsProxyUrl{"", "", 443}},
        {"socks5+tls://u@:65535", TlsProxyUrl{"u", "", 65535}},
        {"socks5+tls://proxy.firm.ru", std::nullopt},
        {"socks5+tls://proxy.firm.ru:", std::nullopt},
        {"socks5+tls://proxy.firm.ru:+", std::nullopt},
        {"socks5+tls://proxy.firm.ru:65536", std::nullopt},
        {"socks5+tls://proxy.firm.ru:443/", std::nullopt},
        {"SOCKS5+TLS://proxy.firm.ru:443", std::nullopt},
        {"socks5://proxy.firm.ru:1080", std::nullopt},
        {"socks5+tls:/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_tls_proxy_url(c.text), c.url) << c.text;
}

// Runs the context until the condition holds; a stuck exchange fails the test
// instead of hanging it.
template <class Condition>
void run_until(asio::io_context& io, Condition done) {
    // A context that has run out of work stays stopped, and run_one_for would then return 0 at
    // once without running anything new.
    if (io.stopped()) io.restart();
    while (!done()) {
        // The 20 seconds are counted anew for each handler, not for the whole exchange. Zero means
        // that no handler ran in that time or that no work is left.
        if (io.run_one_for(std::chrono::seconds(20)) == 0) {
            ADD_FAILURE() << "nothing happened for 20 s";
            return;
        }
    }
}

// A plain client of the forwarder: sends its request, half-closes, and reads
// everything until the end.
struct LocalClient {
    // Filled piece by piece as data arrives, so it is complete only once ended has a value.
    std::string received;
    // Empty while the exchange is running, which is what run_until waits on. It holds the connect
    // error if the connection failed, otherwise the error that ended reading; eof is the normal
    // end.
    std::optional<error_code> ended;
};

// The request is taken by value because the coroutine frame needs its own copy after the call
// expression is over. The client is only referenced, so it must outlive the coroutine; the tests
// keep it as a local and run the context until ended is set.
asio::awaitable<void> ask(std::uint16_t port, std::string request, LocalClient& client) {
    tcp::socket socket(co_await asio::this_coro::executor);
    auto [connect_error] = co_await socket.async_connect({asio::ip::address_v4::loopback(), port}, kTuple);
    if (connect_error) {
        client.ended = connect_error;
        co_return;
    }
    co_await asio::async_write(socket, asio::buffer(request), kTuple);
    socket.shutdown(tcp::socket::shutdown_send);
    std::string buffer(4096, '\0');
    for (;;) {
        auto [error, n] = co_await socket.async_read_some(asio::buffer(buffer), kTuple);
        // Appending comes before the error check, so bytes reported along with an error would not
        // be lost; at a plain end n is 0.
        client.received.append(buffer, 0, n);
        if (error) {
            client.ended = error;
            co_return;
        }
    }
}

class TlsForwarderTest : public ::testing::Test {
protected:
    // ASSERT_TRUE leaves the function with a plain return, which a constructor does not allow,
    // hence SetUp. Registering the authority is what makes the certificates it issues acceptable
    // to the forwarder.
    void SetUp() override {
        ca_ = std::make_unique<test::TestCa>(dir_.path());
        ASSERT_TRUE(net::add_test_trust_anchor(ca_->ca_pem()));
    }

    // A TLS proxy stand-in: reads the whole request (until our close_notify),
    // then answers "pong:" + request and closes with its own close_notify.
    std::uint16_t start_answering_proxy(const test::ServerCertificate& certificate) {
        // Kept in a member because serve() uses this context after start_answering_proxy has
        // returned.
        server_tls_ = std::make_unique<ssl::context>(ssl::context::tls_server);
        server_tls_->use_certificate_chain_file(certificate.cert_file.string());
        server_tls_->use_private_key_file(certificate.key_file.string(), ssl::context::pem);
        // Port 0 lets the system pick a free port. The constructor already binds and listens, so
        // the port can be read and a client can connect before serve() has run. The shared pointer
        // keeps the acceptor alive inside the coroutine.
        auto acceptor = std::make_shared<tcp::acceptor>(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        asio::co_spawn(io_, serve(acceptor), asio::detached);
        return acceptor->local_endpoint().port();
    }

    // Serves a single connection. A failed handshake ends it quietly, which is its part in the
    // test with the other authority.
    asio::awaitable<void> serve(std::shared_ptr<tcp::acceptor> acceptor) {
        auto [accept_error, socket] = co_await acceptor->async_accept(kTuple);
        if (accept_error) co_return;
        ssl::stream<tcp::socket> stream(std::move(socket), *server_tls_);
        auto [handshake_error] = co_await stream.async_handshake(ssl::stream_base::server, kTuple);
        if (handshake_error) co_return;
        std::string request;
        // Reading into a dynamic buffer goes on until an error, so this returns only when the peer
        // has ended its side; eof is therefore the expected result.
        auto [read_error, n] = co_await asio::async_read(stream, asio::dynamic_buffer(request), kTuple);
        proxy_saw_end_ = read_error == asio::error::eof;  // a close_notify, not a cut connection
        const std::string answer = "pong:" + request;
        co_await asio::async_write(stream, asio::buffer(answer), kTuple);
        co_await stream.async_shutdown(kTuple);
    }

    // Declared first and so destroyed last: the authority below is built on this directory.
    test::TempDir dir_;
    std::unique_ptr<test::TestCa> ca_;
    asio::io_context io_;
    std::unique_ptr<ssl::context> server_tls_;
    // Set by serve() and read by the test after the client has ended; it shows that the client's
    // half-close reached the proxy as an orderly TLS end.
    bool proxy_saw_end_ = false;
};

TEST_F(TlsForwarderTest, HalfCloseStillDeliversTheAnswer) {
    // The certificate must carry "localhost", because that is the host name the forwarder is given
    // to connect to and verify.
    const std::uint16_t proxy_port = start_answering_proxy(ca_->issue_server("proxy", {"localhost", "127.0.0.1"}));
    // A name, resolved by the system: ::1 may come first and be refused, then 127.0.0.1 answers.
    auto forwarder = start_tls_forwarder(io_.get_executor(), "localhost", proxy_port);
    ASSERT_TRUE(forwarder.ok()) << forwarder.error().text();
    EXPECT_EQ(forwarder->host(), "localhost");
    EXPECT_EQ(forwarder->remote_port(), proxy_port);

    LocalClient client;
    asio::co_spawn(io_, ask(forwarder->local_port(), "\x05\x01\x00ping", client), asio::detached);
    run_until(io_, [&] { return client.ended.has_value(); });
    EXPECT_EQ(client.received, "pong:\x05\x01\x00ping");
    // A reset would also end the reading, so the test insists on eof: the forwarder must pass the
    // proxy's orderly end on to the client.
    EXPECT_EQ(*client.ended, asio::error::eof);
    EXPECT_TRUE(proxy_saw_end_);
}

TEST_F(TlsForwarderTest, CertificateOfAnotherAuthorityIsRefused) {
    // This authority is deliberately not passed to add_test_trust_anchor, so its certificate fits
    // the address but has no trusted issuer.
    test::TestCa stranger(dir_.path(), "Company Private CA", "company");
    const std::uint16_t proxy_port = start_answering_proxy(stranger.issue_server("proxy", {"127.0.0.1"}));
    test::LogCapture log("tlsfwd");
    auto forwarder = start_tls_forwarder(io_.get_executor(), "127.0.0.1", proxy_port);
    // Starting succeeds, since the remote is checked only when a client connects. The refusal then
    // shows as an empty answer and one line in the log.
    ASSERT_TRUE(forwarder.ok());

    LocalClient client;
    asio::co_spawn(io_, ask(forwarder->local_port(), "secret", client), asio::detached);
    run_until(io_, [&] { return client.ended.has_value(); });
    EXPECT_EQ(client.received, "");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("warning telegram-tls: 127.0.0.1:" + std::to_string(proxy_port) + " — ")) << lines[0];
    // Only this word of the reason is matched; the rest of the wording is left open.
    EXPECT_NE(lines[0].find("certificate"), std::string::npos) << lines[0];
}

TEST_F(TlsForwarderTest, SilentRemoteEndsAfterTheDeadline) {
    tcp::acceptor silent(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    // Holds the accepted connection open for the whole test. If it were closed, the forwarder
    // would see the remote end instead of staying silent.
    tcp::socket held(io_);
    silent.async_accept(held, [](error_code) {});  // accepts and then never says a word
    const std::uint16_t port = silent.local_endpoint().port();
    test::LogCapture log("tlsfwd");
    auto forwarder = start_tls_forwarder(io_.get_executor(), "127.0.0.1", port,
                                         ForwarderTiming{std::chrono::milliseconds(1)});
    ASSERT_TRUE(forwarder.ok());

    LocalClient client;
    asio::co_spawn(io_, ask(forwarder->local_port(), "hello", client), asio::detached);
    run_until(io_, [&] { return client.ended.has_value(); });
    EXPECT_EQ(client.received, "");
    // The deadline here is 1 ms, yet the line still says 20 seconds: that number is part of the
    // fixed text and is not derived from the timing passed in.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning telegram-tls: 127.0.0.1:" + std::to_string(port) +
                                                     " — нет ответа 20 с"}));
}

TEST_F(TlsForwarderTest, HostThatIsNoNameFailsTheStart) {
    // Each of these must fail at the start itself, before any client connects, so no server is set
    // up and the port plays no part.
    for (const char* host : {"", "bad host", "proxy_?.ru"}) {
        auto forwarder = start_tls_forwarder(io_.get_executor(), host, 443);
        ASSERT_FALSE(forwarder.ok()) << host;
        EXPECT_EQ(forwarder.error().text(), "ввод-вывод: invalid dns name");
    }
}

std::optional<asio::ip::address_v4> non_loopback_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<asio::ip::address_v4> found;
    // The loop stops through its condition instead of returning, so that the list is still
    // released below.
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        // An interface may have no address at all, so the pointer is tested first; the family must
        // be AF_INET before the cast to sockaddr_in is valid.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // The system stores the address in network byte order, while address_v4 takes its number
        // in host order.
        const asio::ip::address_v4 address(ntohl(in->sin_addr.s_addr));
        if (!address.is_loopback()) found = address;
    }
    freeifaddrs(list);
    return found;
}

TEST_F(TlsForwarderTest, ListensOnLoopbackOnlyUntilDropped) {
    // Nothing has to listen on the remote port, because starting does not contact it. Two
    // forwarders to the same remote still get local ports of their own.
    auto first = start_tls_forwarder(io_.get_executor(), "127.0.0.1", 9);
    auto second = start_tls_forwarder(io_.get_executor(), "127.0.0.1", 9);
    ASSERT_TRUE(first.ok() && second.ok());
    const std::uint16_t port = first->local_port();
    EXPECT_NE(port, second->local_port());

    error_code error;
    // On a machine with only loopback addresses this half of the check is skipped.
    if (const auto outside = non_loopback_address()) {
        tcp::socket probe(io_);
        probe.connect({*outside, port}, error);
        EXPECT_EQ(error, asio::error::connection_refused);
    }
    {
        tcp::socket probe(io_);
        // Succeeds although io_ is not running: the system completes connections to a listening
        // socket by itself.
        probe.connect({asio::ip::address_v4::loopback(), port}, error);
        EXPECT_FALSE(error);
    }
    { auto dropped = std::move(*first); }
    // The forwarder moved into the block above was destroyed at its closing brace. This round runs
    // the handlers left by that without waiting for more; restart is needed in case the context
    // had already stopped.
    io_.restart();
    io_.poll();
    tcp::socket probe(io_);
    probe.connect({asio::ip::address_v4::loopback(), port}, error);
    EXPECT_EQ(error, asio::error::connection_refused);
}

}  // namespace
}  // namespace vrk::tlsfwd
