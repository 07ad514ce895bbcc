// What the sending tests share: the loopback homeserver with "anna" signed in
// as the mailbox's user, the organisation's service on loopback HTTPS that
// turns addresses into chat user ids, a real chat cache in the temporary
// folder, and the mailbox's ChatClient with the notices it raised.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "chat/client/chat_client.hpp"
#include "tests/chat/auth/service_bed.hpp"
#include "tests/support/fake_homeserver.hpp"

namespace vrk::chat::test {

using Json = nlohmann::json;

// The homeserver comes first: the service must know the token it hands out.
struct Homeserver {
    Homeserver() {
        anna = server.add_user("anna=corp.ru", "Анна");
        ivan = server.add_user("ivan=corp.ru", "Иван");
        token = server.token_for(anna);
    }
    static vrk::test::FakeOrganisation organisation(const std::string& token) {
        vrk::test::FakeOrganisation o;
        o.server_name = "vorna.test";
        o.internal_domains = {"corp.ru"};
        o.chat_access_token = token;
        return o;
    }
    vrk::test::FakeHomeserver server;
    std::string anna, ivan, token;
};

struct ChatBed : Homeserver, vrk::test::ServiceBed {
    ChatBed() : ServiceBed(organisation(token)) {
        matrix::ConnectionOptions options;
        options.homeserver = server.url() + "/";
        options.http.clock = clock;
        matrix = std::make_shared<matrix::MatrixClient>(options);
        matrix->restore_session(matrix::Session{anna, "DEVICE", token, std::nullopt});
        auto conn = store::Connection::open((dir.path() / "box_1.sqlite").string());
        EXPECT_TRUE(conn.ok());
        auto opened = ChatStore::open(std::move(conn).value());
        EXPECT_TRUE(opened.ok()) << opened.error().text();
        cache = opened.value();
        client.emplace(endpoint(), matrix, cache, [this](ChatNotice n) { heard(std::move(n)); },
                       std::vector<std::string>{"corp.ru"});
    }

    void sync() {
        auto synced = run(matrix->sync(matrix::SyncRequest{matrix->next_batch().empty()
                                                                ? std::nullopt
                                                                : std::optional(matrix->next_batch()),
                                                            std::nullopt, {}, false}));
        ASSERT_TRUE(synced.ok()) << synced.error().text();
    }

    // A room of anna's own with ivan joined, known to the client.
    std::string group_with_ivan() {
        const std::string room = server.create_room(anna, Json{{"name", "Отдел"}});
        server.invite(room, anna, ivan);
        server.join(room, ivan);
        sync();
        return room;
    }

    // Anna's direct chat with ivan as her client makes it: "m.direct" and the
    // room row with its partner.
    std::string direct_with_ivan() {
        const std::string room = server.create_room(anna, Json{{"is_direct", true}, {"invite", {ivan}}});
        server.join(room, ivan);
        server.set_account_data(anna, "m.direct", Json{{ivan, {room}}});
        sync();
        ChatRoomInfo row;
        row.room_id = room;
        row.is_dm = true;
        row.peer = ivan;
        EXPECT_TRUE(cache->save_room(row).ok());
        return room;
    }

    std::size_t rooms_changed() const {
        std::lock_guard lock(mu);
        return std::ranges::count_if(notices, [](const ChatNotice& n) {
            return std::holds_alternative<ChatNotice::RoomsChanged>(n.notice);
        });
    }

    Json event(const std::string& room, const std::string& event_id) const {
        for (const auto& e : server.timeline(room))
            if (e["event_id"] == event_id) return e;
        return nullptr;
    }

    std::string membership(const std::string& room, const std::string& user) const {
        auto member = server.state(room, "m.room.member", user);
        return member ? member->value("membership", "") : "";
    }

    void heard(ChatNotice notice) {
        std::lock_guard lock(mu);
        notices.push_back(std::move(notice));
    }

    std::shared_ptr<matrix::MatrixClient> matrix;
    std::shared_ptr<ChatStore> cache;
    std::optional<ChatClient> client;
    mutable std::mutex mu;
    std::vector<ChatNotice> notices;
};

}  // namespace vrk::chat::test
