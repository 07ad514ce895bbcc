// Connecting a mailbox's chats from end to end against the loopback
// organisation service and homeserver: the sign-in by the mailbox's own
// password or by a typed code, the saved session, the running sync bringing a
// colleague's message into the cache, one attempt per mailbox at a time, and
// switching the chats off for good.
#include <gtest/gtest.h>

#include "app/chats/connect_all.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "tests/chats/connect/connect_bed.hpp"
#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

class Connect : public ConnectBed {
protected:
    void connect_anna() {
        anna = add_mailbox("anna");
        EXPECT_EQ(call("chat_connect", {{"accountId", "anna"}}), nullptr);
        await_status([&] { return status_of("anna").state == "online"; });
    }
    std::string anna;
};

TEST_F(Connect, AMailboxConnectsAndItsSyncBringsAColleaguesMessage) {
    chats->update_chat_list([](chat::ChatsFile& list) { list.skipped["anna"] = {.at = 1, .reason = "", .manual = true}; });
    discovered["corp.ru"] = https.origin() + "/";
    connect_anna();

    const auto status = status_of("anna");
    EXPECT_EQ(status.server, homeserver.url());
    EXPECT_EQ(status.user_id, anna);
    EXPECT_EQ(status.org, "Корпорация");
    EXPECT_EQ(status.internal_domains, std::vector<std::string>{"corp.ru"});
    EXPECT_EQ(status.access, "space");
    const auto saved = saved_session("anna");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->service, https.origin()) << "the trailing \"/\" is not kept";
    EXPECT_EQ(saved->email, "anna@corp.ru");
    EXPECT_EQ(saved->session.user_id, anna);
    EXPECT_FALSE(saved->passphrase.empty());
    EXPECT_FALSE(chats->chat_list().skipped.contains("anna")) << "connecting lifts the skip";
    EXPECT_EQ(chats->server_url(), https.origin() + "/") << "the discovered server becomes the configured one";
    EXPECT_TRUE(shell::org_for_account(*state, "anna")) << "the organisation token came with the proof";
    EXPECT_EQ(homeserver.requests_to("POST", "/login").size(), 1u);

    const std::string boris = homeserver.add_user("boris=corp.ru", "Борис");
    const std::string room = homeserver.create_room(boris);
    homeserver.invite(room, boris, anna, true);
    homeserver.join(room, anna);
    const std::string event = homeserver.post(room, boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "Привет!"}});
    app.shell().wait_for("chat-updated", R"({"accountId":"anna","roomId":")" + room);
    auto cache = chats->cache_for("anna");
    ASSERT_TRUE(cache.ok());
    auto message = (*cache)->message(event);
    ASSERT_TRUE(message.ok() && *message);
    EXPECT_EQ((*message)->body, "Привет!");
    EXPECT_TRUE(chats->client_for("anna").ok());
}

TEST_F(Connect, ASignInWaitsForTheCodeAndTakesTheTypedOne) {
    add_mailbox("vera");
    mailbox_password.reset();  // no proof without a letter: the code route
    EXPECT_EQ(failure("chat_submit_code", {{"accountId", "vera"}, {"code", "123456"}}),
              "чаты: ящик сейчас не ждёт код — нажмите «Подключить»");
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });

    auto first = app.call("chat_connect", {{"accountId", "vera"}});
    await_status([&] { return status_of("vera").awaiting_code; });
    EXPECT_EQ(status_of("vera").code_from, "noreply@vorna.test");
    EXPECT_EQ(status_of("vera").note, "Жду письмо с кодом в этом ящике…");
    EXPECT_EQ(failure("chat_connect", {{"accountId", "vera"}}), "чаты: подключение уже идёт");
    EXPECT_EQ(failure("chat_submit_code", {{"accountId", "vera"}, {"code", "12 34 5"}}), "чаты: код — 6 цифр из письма");
    EXPECT_EQ(call("chat_submit_code", {{"accountId", "vera"}, {"code", "12-34 56"}}), nullptr);

    EXPECT_EQ(answer_text(first->wait()), "null");
    EXPECT_TRUE(chats->client_for("vera").ok());
    EXPECT_FALSE(status_of("vera").awaiting_code);
    EXPECT_TRUE(saved_session("vera"));
}

TEST_F(Connect, ACancelledSignInSwitchesTheChatsOff) {
    add_mailbox("gleb");
    mailbox_password.reset();
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });
    auto attempt = app.call("chat_connect", {{"accountId", "gleb"}});
    await_status([&] { return status_of("gleb").awaiting_code; });
    EXPECT_EQ(call("chat_cancel_code", {{"accountId", "gleb"}}), nullptr);
    EXPECT_EQ(answer_text(attempt->wait()), "null") << "a cancel is no failure";
    EXPECT_EQ(status_of("gleb").state, "off");
    EXPECT_TRUE(chats->chat_list().skipped.at("gleb").manual);
}

TEST_F(Connect, DisconnectLogsOutForgetsAndStaysOff) {
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });
    connect_anna();
    auto cache = *chats->cache_for("anna");
    chat::ChatRoomInfo room;
    room.room_id = "!kept:vorna.test";
    ASSERT_TRUE(cache->save_room(room).ok());
    ASSERT_TRUE(std::filesystem::exists(chats->chat_store_dir("anna")));

    EXPECT_EQ(call("chat_disconnect", {{"accountId", "anna"}}), nullptr);
    EXPECT_EQ(homeserver.requests_to("POST", "/logout").size(), 1u);
    EXPECT_FALSE(chats->client_for("anna").ok());
    EXPECT_FALSE(saved_session("anna"));
    EXPECT_FALSE(std::filesystem::exists(chats->chat_store_dir("anna")));
    EXPECT_TRUE(cache->rooms("1 = 1", {}).value().empty());
    EXPECT_TRUE(chats->chat_list().skipped.at("anna").manual);
    const auto off = status_of("anna");
    EXPECT_EQ(off.state, "off");
    EXPECT_EQ(off.email, "anna@corp.ru");
    EXPECT_TRUE(off.user_id.empty());

    const auto before = app.shell().count("chat-status");
    EXPECT_EQ(call("chat_connect_all"), nullptr);
    app.shell().wait_for("chat-status", R"({"accountId":"anna"})", before + 1);
    EXPECT_EQ(status_of("anna").state, "off");
    EXPECT_FALSE(chats->connecting("anna"));
    EXPECT_FALSE(chats->client_for("anna").ok());
}

TEST_F(Connect, AnAddressWithoutASpaceIsSkippedAndNoServerIsSkippedBeforeAnyRequest) {
    add_mailbox("ivan");
    EXPECT_EQ(call("chat_connect", {{"accountId", "ivan"}}), nullptr);
    EXPECT_EQ(status_of("ivan").state, "none");
    EXPECT_EQ(status_of("ivan").error, "сервер «Ворны» не задан — Настройки → «Сервер»");
    EXPECT_TRUE(https.requests().empty());

    service.fail("info", json_reply(200, {{"homeserver", homeserver.url()}, {"server_name", "vorna.test"},
                                          {"access", "none"}}));
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = "  " + https.origin() + "// "; });
    EXPECT_EQ(call("chat_connect", {{"accountId", "ivan"}}), nullptr);
    EXPECT_EQ(status_of("ivan").error, "на сервере «Ворны» нет пространства для этого адреса, и его не приглашали");
    EXPECT_FALSE(chats->chat_list().skipped.at("ivan").manual);
    EXPECT_EQ(failure("chat_connect", {{"accountId", "nobody"}}), "не найдено: ящик");
}

}  // namespace
}  // namespace vrk::test
