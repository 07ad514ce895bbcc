// The chat commands the mail views call, against the loopback homeserver and
// organisation service with the mailbox's client in the connection table:
// what reaches the server, what the cache and the answer hold, and the
// refusals that come before anything is sent.
#include <gtest/gtest.h>

#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/chat/send/send_bed.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

using Json = nlohmann::json;

// The account id under which the fixture enters its client; the tests use "nobox" for a mailbox
// that has no connection.
constexpr const char* kBox = "box1";
constexpr const char* kNotConnected = "чаты: чаты этого ящика не подключены — Настройки → «Чаты»";

// The bed supplies the loopback servers, the client and its cache; this class enters that client
// in a real ChatState, so a command called by name runs through to the server. No sync loop is
// started here, so a test calls sync() when the cache has to catch up with the server.
class RoomCommands : public ::testing::Test, public chat::test::SendBed {
protected:
    RoomCommands() {
        // The folder is a fresh temporary one, so the connection entered below is the single one,
        // which calls without an accountId rely on.
        chats = *chats::ChatState::load(data.path(), 0);
        app.managed().manage(state);
        app.managed().manage(chats);
        chats->enter_connection(kBox, chats::ChatConnection{*client, nullptr});
    }
    // The clients' connections were made on the application's runtime, which
    // goes before the bed: they must be gone first.
    ~RoomCommands() override {
        (void)chats->take_connection(kBox);
        // The table was given a copy of this client, so taking the connection out is not enough:
        // the bed's own client and matrix handle have to go too. Members of this class, app among
        // them, are destroyed before the base, so leaving this to the bed would be too late.
        client.reset();
        matrix.reset();
    }

    json::Value call(const std::string& name, json::Value args) { return answered(app, name, std::move(args)); }
    std::string refusal(const std::string& name, json::Value args) { return refused(app, name, std::move(args)); }

    // A missing name event and an event without a name both give "", so a wrong room shows up as a
    // failed comparison, not an exception.
    std::string room_name(const std::string& room) const {
        return server.state(room, "m.room.name", "").value_or(Json::object()).value("name", "");
    }
    // The path is given without a leading slash: "presence" counts requests to "POST
    // /v1/presence".
    std::size_t service_calls(const std::string& path) const { return fake.requests_to("POST /v1/" + path).size(); }

    // The order of these members matters: state is built from mail's handle, and app, declared
    // last, is destroyed first, while the store and the folder still exist.
    TempDir data;
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};
};

// Blanks are cut at the end alone: the two leading spaces survive in the answer, in the event on
// the server and in the cached row, which are checked in turn.
TEST_F(RoomCommands, ATextReachesTheRoomAndTheCacheWithoutItsTrailingBlanks) {
    const std::string room = own_group();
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
    const std::string room = own_group();
    const auto before = server.timeline(room).size();
    // A no-break space counts as blank. "nobox" gets this refusal and not kNotConnected, which
    // shows that the text is checked first.
    for (const char* box : {kBox, "nobox"})
        EXPECT_EQ(refusal("chat_send", {{"accountId", box}, {"roomId", room}, {"text", " \u00a0\n"}}),
                  "чаты: пустое сообщение")
            << box;
    EXPECT_EQ(server.timeline(room).size(), before);
}

TEST_F(RoomCommands, AMailboxWithoutAConnectionIsRefusedByEveryCommand) {
    const std::string room = own_group();
    // One object carries the fields of all the commands below, each of which has to tolerate those
    // it does not use. The text and the name must not be blank, because those are refused before
    // the connection is looked up and would give another sentence.
    const json::Value args{{"accountId", "nobox"}, {"roomId", room}, {"text", "Привет"}, {"card", {{"subject", "Отчёт"}}},
                           {"note", ""}, {"email", "boris@firma.ru"}, {"emails", json::Value::array()},
                           {"userId", boris}, {"name", "Отдел"}, {"path", "presence"}, {"body", nullptr}};
    for (const char* name : {"chat_send", "chat_send_mail", "chat_open_dm", "chat_accept", "chat_invite", "chat_leave",
                             "chat_kick", "chat_rename", "chat_service"})
        EXPECT_EQ(refusal(name, args), kNotConnected) << name;
    EXPECT_EQ(service_calls("presence"), 0u);
}

TEST_F(RoomCommands, ADirectChatIsOpenedOnceForAnAddress) {
    const auto first = call("chat_open_dm", {{"email", "boris@firma.ru"}});
    EXPECT_EQ(first["accountId"], kBox) << "the only connected mailbox serves the address";
    EXPECT_EQ(first["missing"], json::Value::array());
    const std::string room = first["roomId"].get<std::string>();
    EXPECT_EQ(membership(room, boris), "invite");
    // Lets the cache learn of the new room before the address is asked for again.
    sync();

    // The address now has a capital letter and blanks around it, and the empty accountId leaves
    // the choice of mailbox to the command as a missing one does. The same room comes back, and
    // createRoom has still been requested once.
    const auto again = call("chat_open_dm", {{"email", " Boris@firma.ru "}, {"accountId", ""}});
    EXPECT_EQ(again["roomId"], room);
    EXPECT_EQ(server.requests_to("POST", "/createRoom").size(), 1u);

    EXPECT_EQ(refusal("chat_open_dm", {{"email", "anna@firma.ru"}, {"accountId", kBox}}), "чаты: это ваш адрес");
}

TEST_F(RoomCommands, AMailCardReachesTheRoomWithTheNoteAndStaysBesideTheMessage) {
    const std::string room = own_group();
    const json::Value card{{"subject", "Бюджет"}, {"from", "Иван Петров"}, {"uid", 42}};
    const auto sent = call("chat_send_mail", {{"accountId", kBox}, {"roomId", room}, {"card", card},
                                              {"note", "  Посмотри, пожалуйста \n"}});
    // The note is trimmed at both ends, unlike a chat_send text, and an empty line parts it from
    // the line made of the card's subject and sender. The uid does not appear in the text.
    const std::string body = "Посмотри, пожалуйста\n\n📧 Письмо «Бюджет» — Иван Петров";
    EXPECT_EQ(sent["body"], body);
    EXPECT_EQ(sent["kind"], "text");
    // In the answer the card is JSON text inside a JSON string, hence the second parse; in the
    // event below it is a plain object beside an ordinary text body.
    EXPECT_EQ(json::Value::parse(sent["mail"].get<std::string>()), card);

    const Json content = event(room, sent["eventId"].get<std::string>())["content"];
    EXPECT_EQ(content["msgtype"], "m.text");
    EXPECT_EQ(content["body"], body);
    EXPECT_EQ(content["com.vorna.mail"], card);
}

TEST_F(RoomCommands, AnInvitationIsAccepted) {
    const std::string room = server.create_room(boris, Json{{"name", "Встреча"}});
    server.invite(room, boris, anna);
    // Brings the invitation into the cache before it is accepted.
    sync();
    const auto heard_before = rooms_changed();

    EXPECT_EQ(call("chat_accept", {{"accountId", kBox}, {"roomId", room}}), nullptr);
    EXPECT_EQ(membership(room, anna), "join");
    // Compared with "greater than" because how many notices one acceptance raises is not part of
    // the rule.
    EXPECT_GT(rooms_changed(), heard_before);
    // No sync runs between the acceptance and this read, so the row must come from the command
    // itself.
    auto row = cache->room(room);
    ASSERT_TRUE(row.ok() && row->has_value()) << "the room's row is written at once";

    EXPECT_EQ(refusal("chat_accept", {{"accountId", kBox}, {"roomId", "!nowhere:vorna.test"}}), "не найдено: чат");
}

TEST_F(RoomCommands, TheServicePassesOnlyItsOwnPathsWithTheChatUsersToken) {
    // The path has to match exactly: another letter case, a trailing slash, the bare parent of an
    // accepted path and a step upwards are all refused.
    for (const char* path : {"Presence", "presence/", "meetings", "../llm", "chat-jwt"})
        EXPECT_EQ(refusal("chat_service", {{"accountId", kBox}, {"path", path}, {"body", nullptr}}),
                  "чаты: неизвестный запрос к службе")
            << path;
    EXPECT_EQ(fake.requests().size(), 0u) << "a refused path sends nothing";

    const json::Value body{{"link", "https://meet.corp.ru/abc"}};
    const auto answer = call("chat_service", {{"accountId", kBox}, {"path", "meetings/by-link"}, {"body", body}});
    // The path and the body come back in the answer, so equality shows that both arrived
    // unchanged.
    EXPECT_EQ(answer, (json::Value{{"ok", true}, {"path", "meetings/by-link"}, {"body", body}}));
    const auto sent = fake.requests_to("POST /v1/meetings/by-link");
    ASSERT_EQ(sent.size(), 1u);
    // The token is the one from the Matrix session, so the service sees the same user as the
    // homeserver.
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + matrix->session()->access_token);
}

TEST_F(RoomCommands, AGroupInvitesThePeopleAndMarksAnOutsider) {
    // The list includes the mailbox's own address, which is neither invited nor reported as
    // missing. No accountId is given, so the command picks the connected mailbox, and the name is
    // trimmed before it is set.
    const auto made = call("chat_create_group", {{"name", "  Проект Альфа "},
                                                 {"emails", {"boris@firma.ru", "anna@firma.ru", "petr@gmail.com"}}});
    EXPECT_EQ(made["accountId"], kBox);
    EXPECT_EQ(made["missing"], json::Value::array());
    const std::string room = made["roomId"].get<std::string>();
    EXPECT_EQ(room_name(room), "Проект Альфа");
    EXPECT_EQ(membership(room, boris), "invite");
    EXPECT_EQ(membership(room, service.user_id_of("petr@gmail.com")), "invite");
    EXPECT_TRUE(server.state(room, "com.vorna.room", "").has_value()) << "an outsider makes the chat external";

    // Without the mailbox's own address nobody is left to invite. The refusal comes before a room
    // is made: the count of 1 below is the group created above.
    EXPECT_EQ(refusal("chat_create_group", {{"accountId", kBox}, {"name", "Один"}, {"emails", {"anna@firma.ru"}}}),
              "чаты: не удалось пригласить никого из участников");
    EXPECT_EQ(server.requests_to("POST", "/createRoom").size(), 1u);
}

TEST_F(RoomCommands, InvitationsKeepOutsidersOutOfAnInternalChat) {
    // The one person invited shares the mailbox's domain, so this chat is internal.
    const std::string room = call("chat_create_group", {{"name", "Отдел"}, {"emails", {"boris@firma.ru"}}})["roomId"]
                                 .get<std::string>();
    const std::string petr = service.user_id_of("petr@firma.ru");
    // The user exists on the server, so an empty membership below is due to the refusal and not to
    // an unknown user.
    server.add_user("petr=firma.ru", "Пётр");
    sync();

    // The address that would be accepted stands first. That it stays uninvited shows that the
    // whole list is checked before the first invitation goes out.
    EXPECT_EQ(refusal("chat_invite", {{"accountId", kBox}, {"roomId", room}, {"emails", {"petr@firma.ru", "olga@mail.ru"}}}),
              "чаты: olga@mail.ru — не из вашей организации: во внутренний чат его не добавить, начните с ним "
              "отдельный чат");
    EXPECT_EQ(membership(room, petr), "") << "nobody is invited when one address is refused";

    EXPECT_EQ(call("chat_invite", {{"accountId", kBox}, {"roomId", room}, {"emails", {"petr@firma.ru"}}}),
              json::Value::array());
    EXPECT_EQ(membership(room, petr), "invite");
}

TEST_F(RoomCommands, NamesMembersAndLeaving) {
    const std::string room = own_group();
    // A tab and spaces make a blank name, and that is refused even for a mailbox without a
    // connection, so the name is checked first.
    EXPECT_EQ(refusal("chat_rename", {{"accountId", "nobox"}, {"roomId", room}, {"name", " \t "}}),
              "чаты: пустое название");
    EXPECT_EQ(call("chat_rename", {{"accountId", kBox}, {"roomId", room}, {"name", "  Отдел продаж "}}), nullptr);
    EXPECT_EQ(room_name(room), "Отдел продаж");

    const auto kicks = server.requests_to("POST", "/kick").size();
    // rfind with position 0 tests for a prefix; the wording after it is left open.
    EXPECT_EQ(refusal("chat_kick", {{"accountId", kBox}, {"roomId", room}, {"userId", "boris"}}).rfind("чаты: ", 0), 0u);
    EXPECT_EQ(server.requests_to("POST", "/kick").size(), kicks) << "a malformed user id sends nothing";
    // The kick has to come before the leave below, since anna can remove someone only while she is
    // in the room herself.
    EXPECT_EQ(call("chat_kick", {{"accountId", kBox}, {"roomId", room}, {"userId", boris}}), nullptr);
    EXPECT_EQ(membership(room, boris), "leave");

    EXPECT_EQ(call("chat_leave", {{"accountId", kBox}, {"roomId", room}}), nullptr);
    EXPECT_EQ(membership(room, anna), "leave");
    auto row = cache->room(room);
    ASSERT_TRUE(row.ok());
    // The lookup succeeds and finds nothing: leaving removes the cached row without waiting for a
    // sync.
    EXPECT_FALSE(row->has_value());
}

TEST_F(RoomCommands, OlderHistoryComesInOnePageAndStopsAtItsStart) {
    const std::string room = own_group();
    // As after a sync whose timeline was cut short: older history is missing.
    ASSERT_TRUE(cache->set_back_pagination(room, std::nullopt, false));
    // The sent message enters the cache at once, while the two posted straight to the server stay
    // unknown to it, as no sync follows.
    call("chat_send", {{"accountId", kBox}, {"roomId", room}, {"text", "первое"}});
    server.post(room, boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "второе"}});
    server.post(room, boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "третье"}});

    // The page reaches back over all three messages; one is cached already, so 2 are new.
    EXPECT_EQ(call("chat_backfill", {{"accountId", kBox}, {"roomId", room}}), 2) << "the cached message is not counted";
    const auto asked = server.requests_to("GET", "/messages").size();
    // The first page reached the start of the history and the room was marked as complete, so this
    // call answers 0 from the cache alone.
    EXPECT_EQ(call("chat_backfill", {{"accountId", kBox}, {"roomId", room}}), 0);
    EXPECT_EQ(server.requests_to("GET", "/messages").size(), asked) << "a room whose history is all here is not asked";
}

TEST_F(RoomCommands, ARecordingIsReadStrictlyBeforeItIsSent) {
    const std::string room = own_group();
    const json::Value args{{"accountId", kBox}, {"roomId", room}, {"name", "voice.ogg"}, {"mime", "audio/ogg"},
                           {"kind", "voice"}, {"meta", {{"duration", 2}}}};
    // Missing padding, a blank inside and a line break after the end: each is refused, where a
    // lenient base64 reader might let it pass.
    for (const char* data : {"AAE", "AA E=", "AAE=\n"}) {
        auto bad = args;
        bad["data"] = data;
        EXPECT_EQ(refusal("chat_send_media", bad).rfind("чаты: запись не прочиталась: ", 0), 0u) << data;
    }
    auto good = args;
    good["data"] = "AAE=";
    EXPECT_EQ(call("chat_send_media", good)["kind"], "voice");
}

TEST_F(RoomCommands, TheScribeAndTheAgendaGoToTheirOwnPaths) {
    // The action is checked before the connection, so "nobox" still gets the sentence about an
    // unknown action.
    EXPECT_EQ(refusal("chat_scribe", {{"accountId", "nobox"}, {"op", "stop"}, {"body", nullptr}}),
              "чаты: неизвестное действие протоколиста");
    // Despite its name, fail() is used here to set a successful reply, status 200 with a fixed
    // body, for each path.
    for (const char* path : {"scribe/ack", "agenda", "agenda/set"})
        service.fail(path, FakeReply{200, {{"Content-Type", "application/json"}}, {R"({"seen":true})"}});

    EXPECT_EQ(call("chat_scribe", {{"accountId", kBox}, {"op", "ack"}, {"body", {{"id", 7}}}}),
              (json::Value{{"seen", true}}));
    // Null items and an empty list are different requests: null goes to "agenda" with the room id
    // alone, a list goes to "agenda/set" even when it is empty.
    call("chat_agenda", {{"accountId", kBox}, {"roomId", "!r:vorna.test"}, {"items", nullptr}});
    call("chat_agenda", {{"accountId", kBox}, {"roomId", "!r:vorna.test"}, {"items", json::Value::array()}});
    // at(0) throws when no such request was made, so a call sent to the wrong path fails the test
    // here.
    EXPECT_EQ(json::Value::parse(fake.requests_to("POST /v1/agenda").at(0).body), (json::Value{{"room_id", "!r:vorna.test"}}));
    EXPECT_EQ(json::Value::parse(fake.requests_to("POST /v1/agenda/set").at(0).body),
              (json::Value{{"room_id", "!r:vorna.test"}, {"items", json::Value::array()}}));
    EXPECT_EQ(fake.requests_to("POST /v1/scribe/ack").at(0).header("Authorization"), "Bearer " + matrix->session()->access_token);
}

}  // namespace
}  // namespace vrk::test
