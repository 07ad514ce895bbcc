// What the sending tests add to the chat client's bed: the organisation's
// service on loopback HTTPS, which turns addresses into chat user ids for
// Anna's session, a handle that reaches it, and reading back what the
// homeserver holds.
#pragma once

#include <algorithm>

#include "tests/chat/auth/service_bed.hpp"
#include "tests/chat/core/chat_bed.hpp"

namespace vrk::chat::test {

// The chat bed comes first: the service must know the token Anna signed in with.
struct SendBed : ChatBed, vrk::test::ServiceBed {
    SendBed() : ServiceBed(organisation(matrix->session()->access_token)) {
        client = std::make_unique<ChatClient>(endpoint(), matrix, cache,
                                              [this](ChatNotice notice) { record(std::move(notice)); },
                                              std::vector<std::string>{"firma.ru"});
    }
    static vrk::test::FakeOrganisation organisation(const std::string& token) {
        vrk::test::FakeOrganisation o;
        o.server_name = "vorna.test";
        o.internal_domains = {"firma.ru"};
        o.chat_access_token = token;
        return o;
    }
    using ChatBed::run;

    // A room of Anna's own with Boris joined; notices cleared.
    std::string own_group() {
        const std::string room = server.create_room(anna, Json{{"name", "Отдел"}});
        server.invite(room, anna, boris);
        server.join(room, boris);
        sync();
        take_notices();
        return room;
    }

    // Anna's direct chat with Boris as her client made it; notices cleared.
    std::string own_direct_chat() {
        const std::string room = server.create_room(anna, Json{{"is_direct", true}, {"invite", {boris}}});
        server.join(room, boris);
        server.set_account_data(anna, "m.direct", Json{{boris, {room}}});
        sync();
        take_notices();
        return room;
    }

    std::size_t rooms_changed() {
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
};

}  // namespace vrk::chat::test
