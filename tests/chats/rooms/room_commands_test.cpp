// The chat commands the mail views call, against the loopback homeserver and
// organisation service with the mailbox's client in the connection table:
// what reaches the server, what the cache and the answer hold, and the
// refusals that come before anything is sent.
#include <gtest/gtest.h>

#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/chat/send/chat_bed.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

using Json = nlohmann::json;

constexpr const char* kBox = "box1";
constexpr const char* kNotConnected = "чаты: чаты этого ящика не подключены — Настройки → «Чаты»";

class RoomCommands : public ::testing::Test, public chat::test::ChatBed {
protected:
    RoomCommands() {
        chats = *chats::ChatState::load(data.path(), 0);
        app.managed().manage(state);
        app.managed().manage(chats);
        chats->enter_connection(kBox, chats::ChatConnection{*client, nullptr});
    }

    json::Value call(const std::string& name, json::Value args) { return answered(app, name, std::move(args)); }
    std::string refusal(const std::string& name, json::Value args) { return refused(app, name, std::move(args)); }

    std::size_t service_calls(const std::string& path) const { return fake.requests_to("POST /v1/" + path).size(); }

    TempDir data;
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};
};

TEST_F(RoomCommands, ATextReachesTheRoomAndTheCacheWithoutItsTrailingBlanks) {
    const std::string room = group_with_ivan();
    const auto sent = call("chat_send", {{"accountId", kBox}, {"roomId", room}, {"text", "  Созвон в 10 \n"},
                                         {"replyTo", ""}});
    EXPECT_EQ(sent["body"], "  Созвон в 10");
    EXPECT_EQ(sent["sender"], anna);
    EXPECT_EQ(sent["mine"], true);

    const Json content = event(room, sent["eventId"].get<std::string>())["content"];
    EXPECT_EQ(content["body"], "  Созвон в 10");
    EXPECT_FALSE(content.contains("m.relates_to")) << "an empty reply id is no reply";
    EXPECT_FALSE(content.contains("m.mentions"));
    auto cached = cache->message(sent["eventId"].get<std::string>());
    ASSERT_TRUE(cached.ok() && cached->has_value());
    EXPECT_EQ((*cached)->body, "  Созвон в 10");
}

TEST_F(RoomCommands, ABlankTextIsRefusedBeforeTheConnectionIsLookedAt) {
    const std::string room = group_with_ivan();
    const auto before = server.timeline(room).size();
    for (const char* box : {kBox, "nobox"})
        EXPECT_EQ(refusal("chat_send", {{"accountId", box}, {"roomId", room}, {"text", " \u00a0\n"}}),
                  "чаты: пустое сообщение")
            << box;
    EXPECT_EQ(server.timeline(room).size(), before);
}

TEST_F(RoomCommands, AMailboxWithoutAConnectionIsRefusedByEveryCommand) {
    const std::string room = group_with_ivan();
    const json::Value args{{"accountId", "nobox"}, {"roomId", room}, {"text", "Привет"}, {"card", {{"subject", "Отчёт"}}},
                           {"note", ""}, {"email", "ivan@corp.ru"}, {"emails", json::Value::array()},
                           {"userId", ivan}, {"name", "Отдел"}, {"path", "presence"}, {"body", nullptr}};
    for (const char* name : {"chat_send", "chat_send_mail", "chat_open_dm", "chat_accept", "chat_invite", "chat_leave",
                             "chat_kick", "chat_rename", "chat_service"})
        EXPECT_EQ(refusal(name, args), kNotConnected) << name;
    EXPECT_EQ(service_calls("presence"), 0u);
}

TEST_F(RoomCommands, ADirectChatIsOpenedOnceForAnAddress) {
    const auto first = call("chat_open_dm", {{"email", "ivan@corp.ru"}});
    EXPECT_EQ(first["accountId"], kBox) << "the only connected mailbox serves the address";
    EXPECT_EQ(first["missing"], json::Value::array());
    const std::string room = first["roomId"].get<std::string>();
    EXPECT_EQ(membership(room, ivan), "invite");
    sync();

    const auto again = call("chat_open_dm", {{"email", " Ivan@corp.ru "}, {"accountId", ""}});
    EXPECT_EQ(again["roomId"], room);
    EXPECT_EQ(server.requests_to("POST", "/createRoom").size(), 1u);

    EXPECT_EQ(refusal("chat_open_dm", {{"email", "anna@corp.ru"}, {"accountId", kBox}}), "чаты: это ваш адрес");
}

TEST_F(RoomCommands, AMailCardReachesTheRoomWithTheNoteAndStaysBesideTheMessage) {
    const std::string room = group_with_ivan();
    const json::Value card{{"subject", "Бюджет"}, {"from", "Иван Петров"}, {"uid", 42}};
    const auto sent = call("chat_send_mail", {{"accountId", kBox}, {"roomId", room}, {"card", card},
                                              {"note", "  Посмотри, пожалуйста \n"}});
    const std::string body = "Посмотри, пожалуйста\n\n📧 Письмо «Бюджет» — Иван Петров";
    EXPECT_EQ(sent["body"], body);
    EXPECT_EQ(sent["kind"], "text");
    EXPECT_EQ(json::Value::parse(sent["mail"].get<std::string>()), card);

    const Json content = event(room, sent["eventId"].get<std::string>())["content"];
    EXPECT_EQ(content["msgtype"], "m.text");
    EXPECT_EQ(content["body"], body);
    EXPECT_EQ(content["com.vorna.mail"], card);
}

TEST_F(RoomCommands, AnInvitationIsAccepted) {
    const std::string room = server.create_room(ivan, Json{{"name", "Встреча"}});
    server.invite(room, ivan, anna);
    sync();
    const auto heard_before = rooms_changed();

    EXPECT_EQ(call("chat_accept", {{"accountId", kBox}, {"roomId", room}}), nullptr);
    EXPECT_EQ(membership(room, anna), "join");
    EXPECT_GT(rooms_changed(), heard_before);
    auto row = cache->room(room);
    ASSERT_TRUE(row.ok() && row->has_value()) << "the room's row is written at once";

    EXPECT_EQ(refusal("chat_accept", {{"accountId", kBox}, {"roomId", "!nowhere:vorna.test"}}), "не найдено: чат");
}

TEST_F(RoomCommands, TheServicePassesOnlyItsOwnPathsWithTheChatUsersToken) {
    for (const char* path : {"Presence", "presence/", "meetings", "../llm", "chat-jwt"})
        EXPECT_EQ(refusal("chat_service", {{"accountId", kBox}, {"path", path}, {"body", nullptr}}),
                  "чаты: неизвестный запрос к службе")
            << path;
    EXPECT_EQ(fake.requests().size(), 0u) << "a refused path sends nothing";

    const json::Value body{{"link", "https://meet.corp.ru/abc"}};
    const auto answer = call("chat_service", {{"accountId", kBox}, {"path", "meetings/by-link"}, {"body", body}});
    EXPECT_EQ(answer, (json::Value{{"ok", true}, {"path", "meetings/by-link"}, {"body", body}}));
    const auto sent = fake.requests_to("POST /v1/meetings/by-link");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);
}

}  // namespace
}  // namespace vrk::test
