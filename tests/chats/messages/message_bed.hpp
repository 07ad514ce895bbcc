// What the chat message command tests share: the application with its main
// store and chat state, the loopback homeserver with "anna" as the mailbox's
// user and "ivan" in a room with her, and, once connected, anna's chat client
// over the mailbox's real chat cache, entered in the connection table and
// announcing its changes as the running program does.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/chats/chat_notice_events.hpp"
#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "chat/client/chat_client.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/fake_homeserver.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

using Json = nlohmann::json;

inline constexpr const char* kBox = "box-1";

class MessageBed : public ::testing::Test {
protected:
    // The clients' network parts are bound to the application's runtime, which
    // goes before the chat state: they are let go while it still runs.
    ~MessageBed() override { chats->close_connections(); }

    MessageBed() {
        anna = server.add_user("anna=corp.ru", "Анна");
        ivan = server.add_user("ivan=corp.ru", "ivan=corp.ru");
        chats = *chats::ChatState::load(data.path(), 0);
        app.managed().manage(state);
        app.managed().manage(chats);
        cache = *chats->cache_for(kBox);
    }

    // Anna's client, signed in, knowing the rooms made so far once synced.
    void connect() {
        chat::matrix::ConnectionOptions options;
        options.homeserver = server.url();
        matrix = std::make_shared<chat::matrix::MatrixClient>(options);
        matrix->restore_session(chat::matrix::Session{anna, "DEVICE", server.token_for(anna), std::nullopt});
        client.emplace(chat::ServiceEndpoint("http://127.0.0.1:9"), matrix, cache,
                       chats::chat_notice_listener(app.app(), kBox, "anna@corp.ru", {}),
                       std::vector<std::string>{"corp.ru"});
        chats->enter_connection(kBox, chats::ChatConnection{*client, nullptr});
    }

    void sync() {
        auto synced = app.runtime().block_on(matrix->sync(chat::matrix::SyncRequest{
            matrix->next_batch().empty() ? std::nullopt : std::optional(matrix->next_batch()), std::nullopt, {},
            false}));
        ASSERT_TRUE(synced.ok()) << synced.error().text();
    }

    // A room of anna's with ivan joined, known to her client.
    std::string room_with_ivan() {
        const std::string room = server.create_room(anna, Json{{"name", "Отдел"}});
        server.invite(room, anna, ivan);
        server.join(room, ivan);
        sync();
        return room;
    }

    chat::MessageRow message(std::string event_id, std::int64_t ts, const std::string& room, bool mine = false) {
        chat::MessageRow m;
        m.event_id = std::move(event_id);
        m.room_id = room;
        m.sender = mine ? anna : ivan;
        m.sender_name = mine ? "Анна" : "ivan=corp.ru";
        m.ts = ts;
        m.kind = "text";
        m.body = "текст " + std::to_string(ts);
        m.mine = mine;
        return m;
    }
    void store(const chat::MessageRow& m) { ASSERT_TRUE(cache->insert_message(m).ok()); }

    json::Value ok(const std::string& name, json::Value args) { return answered(app, name, std::move(args)); }
    std::string failed(const std::string& name, json::Value args) { return refused(app, name, std::move(args)); }

    // How many "chat-updated" events named the room.
    std::size_t room_updates(const std::string& room) {
        const std::string payload = json::Value{{"accountId", kBox}, {"roomId", room}}.dump();
        std::size_t n = 0;
        for (const auto& [name, body] : app.shell().events())
            if (name == "chat-updated" && body == payload) ++n;
        return n;
    }

    FakeHomeserver server;
    std::string anna, ivan;
    TempDir data;
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};
    std::shared_ptr<chat::ChatStore> cache;
    std::shared_ptr<chat::matrix::MatrixClient> matrix;
    std::optional<chat::ChatClient> client;
};

}  // namespace vrk::test
