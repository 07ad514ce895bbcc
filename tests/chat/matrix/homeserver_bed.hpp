// What the homeserver client's tests share: the loopback homeserver, a client
// of ours signed in to it as "anna", a runtime to run the client on and a
// clock the test moves (no limit passes unless the test says so).
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "app/shell/runtime.hpp"
#include "chat/matrix/client.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_homeserver.hpp"
#include "tests/support/started_task.hpp"

namespace vrk::chat::matrix {

struct HomeserverBed {
    explicit HomeserverBed(test::FakeHomeserver::Options options = {})
        : server(std::move(options)), client(connection_options()) {
        anna = server.add_user("anna", "Анна");
        server.accept_jwt("jwt-anna", anna);
    }

    ConnectionOptions connection_options() {
        ConnectionOptions options;
        options.homeserver = server.url() + "/";
        options.http.clock = clock;
        return options;
    }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }
    // Starts the task and leaves it running, for tests that act while it waits.
    template <class T>
    std::future<T> start(boost::asio::awaitable<T> task) {
        return test::start_task(runtime, std::move(task));
    }

    void sign_in() {
        auto session = run(client.login_jwt("jwt-anna", "Ворна Кордант"));
        ASSERT_TRUE(session.ok()) << session.error().text();
    }

    SyncResponse sync(std::optional<std::string> since = std::nullopt) {
        auto response = run(client.sync(SyncRequest{std::move(since), std::nullopt, {}, false}));
        EXPECT_TRUE(response.ok()) << response.error().text();
        return response.ok() ? std::move(*response) : SyncResponse{};
    }
    SyncResponse sync_on() { return sync(client.next_batch()); }

    test::FakeHomeserver server;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
    MatrixClient client;
    std::string anna;
};

}  // namespace vrk::chat::matrix
