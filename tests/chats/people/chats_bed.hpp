// What the chat people tests share: the user's mailboxes in a real store, the
// chat state in a temporary data folder with real chat caches, the fake
// organisation service on a loopback server the process trusts, and
// mailboxes "connected" with a chat client that holds a session but never
// syncs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "chat/client/chat_client.hpp"
#include "chat/store/chat_store.hpp"
#include "tests/chat/auth/service_bed.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

class ChatsBed : public ::testing::Test {
protected:
    // The clients' network parts are bound to the application's runtime, which
    // goes before the chat state: they are let go while it still runs.
    ~ChatsBed() override { chats->close_connections(); }

    ChatsBed() {
        chats = *chats::ChatState::load(data.path(), 0);
        app.managed().manage(state);
        app.managed().manage(chats);
    }

    // One of the user's mailboxes, "<id>@corp.ru"; the first made comes first.
    void mailbox(const std::string& id) {
        mail.exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('" + id + "', 'custom', '" +
                  id + "@corp.ru', '" + id + "', " + std::to_string(++mailboxes_) + ")");
    }

    // Enters a client for the mailbox into the connection table: signed in as
    // the chat user of "<id>@corp.ru" with `token`, on the service at `base`
    // (the fake's when empty), with its own chat cache unless `cache` is given.
    chat::ChatClient connect(const std::string& id, const std::string& token, std::string base = {},
                             std::shared_ptr<chat::ChatStore> cache = nullptr) {
        auto matrix = chat::ChatClient::build(chats->chat_store_dir(id), "https://127.0.0.1:9", std::nullopt);
        EXPECT_TRUE(matrix.ok()) << matrix.error().text();
        (*matrix)->restore_session({bed.service.user_id_of(id + "@corp.ru"), "DEVICE", token, std::nullopt});
        if (!cache) {
            auto own = chats->cache_for(id);
            EXPECT_TRUE(own.ok()) << own.error().text();
            cache = *own;
        }
        chat::ChatClient client(base.empty() ? bed.endpoint() : bed.endpoint(base), *matrix, cache, [](chat::ChatNotice) {},
                                {"corp.ru"});
        chats->enter_connection(id, {client, nullptr});
        return client;
    }

    TempDir data;
    MailStore mail;
    ServiceBed bed;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};

private:
    int mailboxes_ = 0;
};

}  // namespace vrk::test
