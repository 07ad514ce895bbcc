// What the gateway tests share: a scripted HTTPS fake whose certificate the
// process trusts, a runtime to run the gateways on, and a clock the test moves.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <utility>
#include <memory>

#include "app/shell/runtime.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/llm_replies.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/started_task.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

// An answer that carries `text` or, when none is expected, fails with the
// model kind and `failure`.
inline void expect_answer(const Result<gateway::AskResult>& answer, const std::optional<std::string>& text,
                          const std::string& failure, const std::string& name) {
    if (text) {
        ASSERT_TRUE(answer.ok()) << name << ": " << answer.error().text();
        EXPECT_EQ(answer->text, *text) << name;
    } else {
        ASSERT_FALSE(answer.ok()) << name;
        EXPECT_EQ(answer.error().kind(), CoreError::Kind::Model) << name;
        EXPECT_EQ(answer.error().detail(), failure) << name;
    }
}

struct GatewayBed {
    // With `trusted`, every client of the process trusts the bed's CA; without,
    // only a client given its certificate as an extra root does.
    explicit GatewayBed(std::vector<std::string> names = {"localhost", "127.0.0.1"}, bool trusted = true)
        : ca(dir.path(), trusted ? "Vorna Gateway Test CA" : "Vorna Untrusted Test CA", "gateway"),
          fake(ca.issue_server("fake", names)) {
        if (trusted) (void)net::add_test_trust_anchor(ca.ca_pem());
    }

    // A loopback port where nothing listens.
    static std::uint16_t closed_port() {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        return probe.local_endpoint().port();
    }

    // Starts a stream that the fake leaves silent after its first piece, then
    // moves the clock by `first` and `second`: what the stream gave, and
    // whether it was still running after the first move.
    template <class Gateway, class Request>
    std::pair<Result<gateway::AskResult>, bool> stall_stream(Gateway& gateway, Request request,
                                                            time::WaitClock::Duration first,
                                                            time::WaitClock::Duration second) {
        std::promise<void> first_piece;
        bool once = false;
        auto running = start(gateway.stream(std::move(request), [&](gateway::StreamPiece) {
            if (!std::exchange(once, true)) first_piece.set_value();
        }));
        first_piece.get_future().wait();
        clock->advance(first);
        const bool alive = running.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
        clock->advance(second);
        return {running.get(), alive};
    }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }
    // Starts the task and leaves it running, for tests that act while it waits.
    template <class T>
    std::future<T> start(boost::asio::awaitable<T> task) {
        return start_task(runtime, std::move(task));
    }

    TempDir dir;
    TestCa ca;
    ScriptedHttps fake;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

}  // namespace vrk::test
