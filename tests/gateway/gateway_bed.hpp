// What the gateway tests share: a scripted HTTPS fake whose certificate the
// process trusts, a runtime to run the gateways on, and a clock the test moves.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <future>
#include <memory>

#include "app/shell/runtime.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/llm_replies.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

struct GatewayBed {
    // With `trusted`, every client of the process trusts the bed's CA; without,
    // only a client given its certificate as an extra root does.
    explicit GatewayBed(std::vector<std::string> names = {"localhost", "127.0.0.1"}, bool trusted = true)
        : ca(dir.path(), trusted ? "Vorna Gateway Test CA" : "Vorna Untrusted Test CA", "gateway"),
          fake(ca.issue_server("fake", names)) {
        if (trusted) (void)net::add_test_trust_anchor(ca.ca_pem());
    }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }
    // Starts the task and leaves it running, for tests that act while it waits.
    template <class T>
    std::future<T> start(boost::asio::awaitable<T> task) {
        auto done = std::make_shared<std::promise<T>>();
        auto future = done->get_future();
        boost::asio::co_spawn(
            runtime.executor(),
            [done, task = std::move(task)]() mutable -> boost::asio::awaitable<void> {
                done->set_value(co_await std::move(task));
            },
            boost::asio::detached);
        return future;
    }

    TempDir dir;
    TestCa ca;
    ScriptedHttps fake;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

}  // namespace vrk::test
