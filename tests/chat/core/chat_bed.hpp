// What the chat client's tests share: the loopback homeserver with Anna (the
// user, at firma.ru), a colleague Boris (firma.ru) and an outsider Ivan
// (outside.org); Anna's Matrix client built and signed in, her chat cache in a
// temporary folder, the handle over both with firma.ru internal, the notices
// it raised, a runtime and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/runtime.hpp"
#include "chat/client/chat_client.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_homeserver.hpp"
#include "tests/support/started_task.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::chat::test {

using Json = nlohmann::json;

inline vrk::test::FakeHomeserver::Options quick_polls() {
    vrk::test::FakeHomeserver::Options options;
    options.long_poll_cap = std::chrono::milliseconds(0);
    return options;
}

struct ChatBed {
    explicit ChatBed(vrk::test::FakeHomeserver::Options options = quick_polls()) : server(std::move(options)) {
        anna = server.add_user("anna=firma.ru", "Анна");
        boris = server.add_user("boris=firma.ru", "Борис");
        ivan = server.add_user("ivan=outside.org", "Иван");
        server.accept_jwt("jwt-anna", anna);
        matrix = build_matrix();
        auto session = run(matrix->login_jwt("jwt-anna", "Ворна Кордант"));
        EXPECT_TRUE(session.ok()) << session.error().text();
        auto conn = store::Connection::open((dir / "chats.sqlite").string());
        EXPECT_TRUE(conn.ok());
        cache = ChatStore::open(std::move(conn).value()).value();
        client = std::make_unique<ChatClient>(ServiceEndpoint("http://127.0.0.1:9"), matrix, cache,
                                              [this](ChatNotice notice) { record(std::move(notice)); },
                                              std::vector<std::string>{"firma.ru"});
    }

    std::shared_ptr<matrix::MatrixClient> build_matrix() {
        matrix::ConnectionOptions options;
        options.http.clock = clock;
        auto built = ChatClient::build(dir / "matrix", server.url(), std::nullopt, options);
        EXPECT_TRUE(built.ok()) << built.error().text();
        return built.ok() ? std::move(built).value() : nullptr;
    }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }

    // Starts the task and leaves it running; the future is ready when it ends.
    std::future<bool> start(boost::asio::awaitable<void> task) {
        return vrk::test::start_task(runtime, finished(std::move(task)));
    }
    static boost::asio::awaitable<bool> finished(boost::asio::awaitable<void> task) {
        co_await std::move(task);
        co_return true;
    }

    // One sync from where the last one ended, answered at once, and its handling.
    void sync() {
        matrix::SyncRequest request;
        if (auto since = matrix->next_batch(); !since.empty()) request.since = since;
        auto answer = run(matrix->sync(std::move(request)));
        ASSERT_TRUE(answer.ok()) << answer.error().text();
        run(client->handle_sync_response(std::move(answer).value()));
    }

    // A room Boris made and Anna has joined, already synced; notices cleared.
    std::string joined_room(const Json& request = Json{{"name", "Отдел"}}) {
        const auto room = server.create_room(boris, request);
        server.invite(room, boris, anna);
        server.join(room, anna);
        sync();
        take_notices();
        return room;
    }

    std::string say(const std::string& room, const std::string& sender, const std::string& body) {
        return server.post(room, sender, "m.room.message", Json{{"msgtype", "m.text"}, {"body", body}});
    }

    // The client learns the rooms from a sync without handling it.
    void learn_rooms() {
        matrix::SyncRequest request;
        if (auto since = matrix->next_batch(); !since.empty()) request.since = since;
        auto answer = run(matrix->sync(std::move(request)));
        ASSERT_TRUE(answer.ok()) << answer.error().text();
    }

    // Requests of that method whose target holds `part`.
    std::size_t requests_with(const std::string& method, const std::string& part) const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.method == method && request.target.find(part) != std::string::npos) ++count;
        return count;
    }

    void record(ChatNotice notice) {
        {
            std::lock_guard lock(mu);
            notices.push_back(notice);
        }
        if (on_notice) on_notice(notice);
    }
    std::vector<ChatNotice> take_notices() {
        std::lock_guard lock(mu);
        return std::exchange(notices, {});
    }

    std::optional<ChatRoom> room_row(const std::string& room_id) {
        auto row = cache->room(room_id);
        EXPECT_TRUE(row.ok());
        return row.ok() ? row.value() : std::nullopt;
    }

    vrk::test::FakeHomeserver server;
    vrk::test::TempDir dir;
    std::shared_ptr<vrk::test::FakeClock> clock = std::make_shared<vrk::test::FakeClock>();
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
    std::string anna, boris, ivan;
    std::shared_ptr<matrix::MatrixClient> matrix;
    std::shared_ptr<ChatStore> cache;
    std::unique_ptr<ChatClient> client;
    std::mutex mu;
    std::vector<ChatNotice> notices;
    // Runs on the task that raised the notice, after it is recorded.
    std::function<void(const ChatNotice&)> on_notice;
};

}  // namespace vrk::chat::test
