// Connecting a mailbox's chats from end to end against the loopback
// organisation service and homeserver: the sign-in by the mailbox's own
// password or by a typed code, the saved session, the running sync bringing a
// colleague's message into the cache, one attempt per mailbox at a time, and
// switching the chats off for good.
#include <gtest/gtest.h>

#include "app/chats/connect_all.hpp"
#include "app/chats/mailbox_connection.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "tests/chats/connect/connect_bed.hpp"
#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

// Tests drive the chat commands through the bed's call and failure helpers, then read the outcome
// back from the mailbox's status, its saved session, the skip list and the requests recorded by
// the two loopback servers. A sign-in first needs a service address, which comes from the
// discovered map, default_service or a stored organisation session. With mailbox_password left
// set, chat_connect answers once the attempt is over; with it reset, the attempt stays pending
// until a code or a cancel arrives, so those tests keep the pending call and wait on it later. The
// retry delays at the end are a plain function and need no bed.
class Connect : public ConnectBed {
protected:
    // The command's null answer does not yet mean a working sync, so the helper also waits for
    // "online"; tests that use it start from a mailbox whose sync has reported success.
    void connect_anna() {
        anna = add_mailbox("anna");
        EXPECT_EQ(call("chat_connect", {{"accountId", "anna"}}), nullptr);
        await_status([&] { return status_of("anna").state == "online"; });
    }
    // The user id on the homeserver, as add_mailbox returned it. Commands take the account id
    // "anna" instead, and the two must not be swapped.
    std::string anna;
};

TEST_F(Connect, AMailboxConnectsAndItsSyncBringsAColleaguesMessage) {
    // A skip made by hand is planted first, so that its absence further down shows that an
    // explicit connect removes even the user's own choice.
    chats->update_chat_list([](chat::ChatsFile& list) { list.skipped["anna"] = {.at = 1, .reason = "", .manual = true}; });
    // The trailing "/" is put there on purpose: the saved session drops it, while server_url()
    // gives the address back as it was discovered.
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
    // Boris owns the room, so anna has to be invited and joined before he posts; otherwise her
    // sync would have no room to bring the message from.
    homeserver.invite(room, boris, anna, true);
    homeserver.join(room, anna);
    const std::string event = homeserver.post(room, boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "Привет!"}});
    // The expected text stops right after the room id, without a closing quote, because it is just
    // the beginning of the payload. Both events are awaited before the cache is read: the message
    // arrives through the background sync, and an immediate read could come too early.
    app.shell().wait_for("chat-updated", R"({"accountId":"anna","roomId":")" + room);
    app.shell().wait_for("chat-message", R"({"accountId":"anna","roomId":")" + room);
    auto cache = chats->cache_for("anna");
    ASSERT_TRUE(cache.ok());
    auto message = (*cache)->message(event);
    // Two separate questions: ok() says that the cache could be read, the inner value that a row
    // with this event id was found.
    ASSERT_TRUE(message.ok() && *message);
    EXPECT_EQ((*message)->body, "Привет!");
    EXPECT_TRUE(chats->client_for("anna").ok());
}

TEST_F(Connect, ASignInWaitsForTheCodeAndTakesTheTypedOne) {
    add_mailbox("vera");
    mailbox_password.reset();  // no proof without a letter: the code route
    // No attempt is running yet, so there is nothing to hand the code to and the command refuses
    // it.
    EXPECT_EQ(failure("chat_submit_code", {{"accountId", "vera"}, {"code", "123456"}}),
              "чаты: ящик сейчас не ждёт код — нажмите «Подключить»");
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });

    // app.call gives back the pending answer instead of waiting for it. This command cannot finish
    // before the code is typed, so a blocking call here would hang the test.
    auto first = app.call("chat_connect", {{"accountId", "vera"}});
    await_status([&] { return status_of("vera").awaiting_code; });
    EXPECT_EQ(status_of("vera").code_from, "noreply@vorna.test");
    EXPECT_EQ(status_of("vera").note, "Жду письмо с кодом в этом ящике…");
    // The refused second attempt must leave the first one untouched; that one still finishes
    // below.
    EXPECT_EQ(failure("chat_connect", {{"accountId", "vera"}}), "чаты: подключение уже идёт");
    // "12 34 5" holds five digits and is refused, but the attempt goes on waiting. "12-34 56"
    // holds six once the dash and the space are dropped, so it passes as 123456.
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
    // The cancel comes after awaiting_code is seen, when the attempt is certain to be waiting for
    // it. It ends the pending call with a plain null.
    EXPECT_EQ(call("chat_cancel_code", {{"accountId", "gleb"}}), nullptr);
    EXPECT_EQ(answer_text(attempt->wait()), "null") << "a cancel is no failure";
    EXPECT_EQ(status_of("gleb").state, "off");
    // The manual flag makes the choice last: saving another server address clears the skips
    // without it and keeps those that have it.
    EXPECT_TRUE(chats->chat_list().skipped.at("gleb").manual);
}

TEST_F(Connect, DisconnectLogsOutForgetsAndStaysOff) {
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });
    connect_anna();
    // This handle is taken before the disconnect and kept, so the cache can still be queried
    // afterwards and shown to be emptied.
    auto cache = *chats->cache_for("anna");
    chat::ChatRoomInfo room;
    room.room_id = "!kept:vorna.test";
    ASSERT_TRUE(cache->save_room(room).ok());
    // Checked beforehand, so that the missing folder after the disconnect proves a removal and not
    // that it was never made.
    ASSERT_TRUE(std::filesystem::exists(chats->chat_store_dir("anna")));

    EXPECT_EQ(call("chat_disconnect", {{"accountId", "anna"}}), nullptr);
    EXPECT_EQ(homeserver.requests_to("POST", "/logout").size(), 1u);
    EXPECT_FALSE(chats->client_for("anna").ok());
    EXPECT_FALSE(saved_session("anna"));
    EXPECT_FALSE(std::filesystem::exists(chats->chat_store_dir("anna")));
    // The condition "1 = 1" holds for any row, so this asks for the whole room list, including the
    // room saved above.
    EXPECT_TRUE(cache->rooms("1 = 1", {}).value().empty());
    EXPECT_TRUE(chats->chat_list().skipped.at("anna").manual);
    const auto off = status_of("anna");
    EXPECT_EQ(off.state, "off");
    EXPECT_EQ(off.email, "anna@corp.ru");
    EXPECT_TRUE(off.user_id.empty());

    // Connecting and disconnecting have already raised status events. Counting them first and
    // waiting for one more keeps an old event from ending the wait before chat_connect_all has
    // dealt with the mailbox.
    const auto before = app.shell().count("chat-status");
    EXPECT_EQ(call("chat_connect_all"), nullptr);
    app.shell().wait_for("chat-status", R"({"accountId":"anna"})", before + 1);
    EXPECT_EQ(status_of("anna").state, "off");
    EXPECT_FALSE(chats->connecting("anna"));
    EXPECT_FALSE(chats->client_for("anna").ok());
}

TEST_F(Connect, AnAddressWithoutASpaceIsSkippedAndNoServerIsSkippedBeforeAnyRequest) {
    add_mailbox("ivan");
    // With no discovered server, no default and no organisation session there is nowhere to ask.
    // That is not a command error: the answer is null and the reason stands in the status.
    EXPECT_EQ(call("chat_connect", {{"accountId", "ivan"}}), nullptr);
    EXPECT_EQ(status_of("ivan").state, "none");
    EXPECT_EQ(status_of("ivan").error, "сервер «Ворны» не задан — Настройки → «Сервер»");
    EXPECT_TRUE(https.requests().empty());

    // Despite the name of fail, this is a 200 reply: the service works and answers that the
    // address has no access.
    service.fail("info", json_reply(200, {{"homeserver", homeserver.url()}, {"server_name", "vorna.test"},
                                          {"access", "none"}}));
    // The outer spaces and the double slash must be trimmed before use, or the request would not
    // reach the service and the error below would differ.
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = "  " + https.origin() + "// "; });
    EXPECT_EQ(call("chat_connect", {{"accountId", "ivan"}}), nullptr);
    EXPECT_EQ(status_of("ivan").error, "на сервере «Ворны» нет пространства для этого адреса, и его не приглашали");
    // The program made this skip itself, hence manual is false and a newly saved server will lift
    // it.
    EXPECT_FALSE(chats->chat_list().skipped.at("ivan").manual);
    EXPECT_EQ(failure("chat_connect", {{"accountId", "nobody"}}), "не найдено: ящик");
}

TEST_F(Connect, AnOrganisationSessionOnTheSameServiceSignsInWithoutTheMailbox) {
    const std::string pavel = add_mailbox("pavel");
    // Ties the token to pavel on the homeserver, so the user id checked below shows that the
    // sign-in went this way.
    homeserver.accept_jwt("jwt-by-org-token", pavel);
    // Neither the discovered map nor default_service is set in this test, so the service address
    // can come from nowhere but this session.
    secrets::OrgSession org{.account_id = "pavel", .email = "pavel@corp.ru", .service = https.origin() + "/",
                            .token = "org-token-1", .access = "space"};
    state->put_organisation("pavel", org);
    EXPECT_EQ(call("chat_connect", {{"accountId", "pavel"}}), nullptr);
    EXPECT_EQ(https.requests_to("POST /v1/chat-jwt").size(), 1u);
    EXPECT_TRUE(https.requests_to("POST /v1/box-proof").empty());
    EXPECT_EQ(shell::org_for_account(*state, "pavel"), org) << "no organisation token came, so nothing new is kept";
    ASSERT_TRUE(saved_session("pavel"));
    EXPECT_EQ(saved_session("pavel")->session.user_id, pavel);

    // The lookup ignores case and outer spaces. An address outside the internal domains falls back
    // to a connected mailbox, and once pavel disconnects there is none left, which is an error.
    EXPECT_EQ(*chats::chat_mailbox_for_address(*chats, "  Boris@CORP.ru "), "pavel");
    EXPECT_EQ(*chats::chat_mailbox_for_address(*chats, "someone@other.ru"), "pavel") << "any with an internal list";
    EXPECT_EQ(call("chat_disconnect", {{"accountId", "pavel"}}), nullptr);
    EXPECT_EQ(chats::chat_mailbox_for_address(*chats, "boris@corp.ru").error().text(),
              "чаты: чаты не подключены ни для одного ящика — Настройки → «Чаты»");
}

TEST_F(Connect, AFailedAttemptShowsItsErrorAndWaitsForOneRetry) {
    add_mailbox("olga");
    chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });
    service.fail("info", FakeReply{.status = 503, .pieces = {"{}"}});
    const std::string error = failure("chat_connect", {{"accountId", "olga"}});
    EXPECT_EQ(error, "чаты: сервер «Ворны» ответил 503 Service Unavailable");
    EXPECT_EQ(status_of("olga").state, "relogin");
    EXPECT_EQ(status_of("olga").error, error);
    EXPECT_EQ(failure("chat_connect", {{"accountId", "olga"}}), error);
    // The delays are recorded from another thread, so retry_waits is read under its mutex. The
    // predicate also covers a retry noted before this line, when the notification would already
    // have been missed.
    std::unique_lock lock(retries_mu);
    retried.wait(lock, [&] { return !retry_waits.empty(); });
    EXPECT_EQ(retry_waits, std::vector{std::chrono::seconds(15)}) << "one retry waits, however often it fails meanwhile";
}

TEST(ChatRetryDelay, NetworkTroubleIsRetriedSoonerAndSoonerNot) {
    // The delay doubles from 15 seconds and stops at 240: the fifth failure gives 15 · 16 = 240,
    // and the sixth stays there instead of reaching 480.
    const std::vector<int> network = {15, 30, 60, 120, 240, 240};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(chats::chat_retry_delay(n, "чаты: сервер «Ворны» не ответил вовремя (x): таймаут").count(), network[n - 1]);
        EXPECT_EQ(chats::chat_retry_delay(n, "Connection refused").count(), network[n - 1]);
        // A refused sign-in is not network trouble; it waits 900 seconds from the first failure
        // on, whatever the count.
        EXPECT_EQ(chats::chat_retry_delay(n, "чаты: сервер чатов не принял вход").count(), 900);
    }
}

}  // namespace
}  // namespace vrk::test
