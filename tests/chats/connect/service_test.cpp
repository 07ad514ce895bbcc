// The organisation server's address in the settings: trying one, saving one
// (which forgets only the automatic skips), and moving the mailboxes whose
// saved chat session is on another server.
#include <gtest/gtest.h>

#include "app/chats/server_change.hpp"
#include "tests/chats/connect/connect_bed.hpp"

namespace vrk::test {
namespace {

using ServiceSettings = ConnectBed;

// Addresses go in through the settings commands, and the outcome is read from the requests the
// service received, from the chat list in memory and from chats.json on disk. Whether a mailbox
// has to move is asked of the server-change functions directly, run to completion on the
// application's runtime. Their answer weighs three addresses: the one in the saved session, the
// configured default and the one discovered for the mail domain.
TEST_F(ServiceSettings, AnAddressIsTriedOnlyWithItsScheme) {
    for (const char* address : {"", "   ", "corp.ru", "ftp://corp.ru", "HTTPS://corp.ru", "http:/corp.ru"})
        EXPECT_EQ(failure("chat_check_service", {{"service", address}}), "чаты: адрес начинается с https://")
            << address;
    // The empty request list shows that a malformed address is turned down before anything is
    // sent.
    EXPECT_TRUE(https.requests().empty());

    const json::Value check = call("chat_check_service", {{"service", "  " + https.origin() + "// "}});
    EXPECT_EQ(check.at("serverName"), "vorna.test");
    EXPECT_EQ(check.at("homeserver"), homeserver.url());
    EXPECT_EQ(check.at("dev"), false);
    EXPECT_TRUE(check.at("ms").is_number_unsigned());
    // An assertion and not an expectation, because the next line reads element 0. The email in
    // that request is empty, as a trial belongs to no mailbox.
    ASSERT_EQ(https.requests_to("POST /v1/info").size(), 1u);
    EXPECT_EQ(https.requests_to("POST /v1/info")[0].body, R"({"email":""})");

    // Plain http passes the scheme check and fails at connecting. rfind(…, 0) == 0 means "starts
    // with"; the rest is the network error's own text, which may vary.
    EXPECT_EQ(failure("chat_check_service", {{"service", "http://127.0.0.1:1"}}).rfind("чаты: сервер «Ворны» недоступен (http://127.0.0.1:1): ", 0), 0u);
}

TEST_F(ServiceSettings, SavingTheServerForgetsOnlyTheAutomaticSkips) {
    chats->update_chat_list([](chat::ChatsFile& list) {
        list.skipped["a"] = {.at = 1, .reason = "нет пространства", .manual = false};
        list.skipped["b"] = {.at = 2, .reason = "", .manual = true};
    });
    EXPECT_EQ(call("chat_set_service", {{"service", " https://chat.corp.ru/ "}}), nullptr);
    const auto list = chats->chat_list();
    EXPECT_EQ(list.default_service, "https://chat.corp.ru");
    EXPECT_EQ(list.skipped.size(), 1u);
    EXPECT_TRUE(list.skipped.contains("b"));
    // Reading the file back and comparing the whole list catches a change made in memory but not
    // written.
    const auto written = chat::read_chats_file(read_file(data.path() / "chats.json"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, list);
}

TEST_F(ServiceSettings, OnlySessionsOnAnotherServerAreReset) {
    struct Box { const char* id; std::string service; bool discovered_here; bool reset; };
    // "same" differs from the default in case, spaces and slashes alone, so it counts as equal.
    // "moved" matches neither the default nor a discovered address. "blank" records no service, so
    // there is nothing to compare and it stays.
    const std::vector<Box> boxes = {
        {"same", " HTTPS://Chat.Corp.RU// ", false, false},
        {"moved", "https://old.corp.ru", false, true},
        {"domain", "https://own.corp.ru", true, false},  // its mail domain still names its server
        {"blank", "", false, false},
    };
    chats->update_chat_list([](chat::ChatsFile& list) { list.default_service = "https://chat.corp.ru"; });
    for (const auto& box : boxes) {
        add_mailbox(box.id);
        secrets::ChatSession session{.homeserver = homeserver.url(), .email = std::string(box.id) + "@corp.ru",
                                     .passphrase = "p", .session = {"@" + std::string(box.id) + ":vorna.test", "D", "t", {}},
                                     .service = box.service, .account_id = box.id};
        // The session goes straight into the vault without a sign-in, so these mailboxes stand at
        // "off" until something moves them.
        ASSERT_TRUE(secrets::vault_put_chat_session(secrets::app_vault(), "chat:session:" + std::string(box.id), session));
    }
    // Discovery is by domain: every mailbox here is "corp.ru", so each case
    // names what discovery finds for it through the bed's map in turn.
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.id);
        discovered.clear();
        if (box.discovered_here) discovered["corp.ru"] = box.service + "/";
        auto session = saved_session(box.id);
        ASSERT_TRUE(session);
        EXPECT_EQ(app.runtime().block_on(chats::session_on_other_server(app.app(), *chats, std::string(box.id) + "@corp.ru", *session)),
                  box.reset);
    }

    discovered.clear();
    // Discovery now names own.corp.ru for all four mailboxes, yet "same" stays because it is on
    // the default server. A session is dropped when it matches neither address, which leaves
    // "moved" alone to sign in again.
    discovered["corp.ru"] = "https://own.corp.ru";
    app.runtime().block_on(chats::reconnect_if_server_changed(app.app()));
    EXPECT_FALSE(saved_session("moved"));
    EXPECT_EQ(status_of("moved").state, "connecting");
    EXPECT_TRUE(saved_session("same"));
    EXPECT_TRUE(saved_session("domain"));
    EXPECT_TRUE(saved_session("blank"));
    EXPECT_EQ(status_of("same").state, "off");

    // Without a configured server no move is reported, even though discovery still names a
    // different address than this session's.
    chats->update_chat_list([](chat::ChatsFile& list) { list.default_service = ""; });
    EXPECT_FALSE(app.runtime().block_on(chats::session_on_other_server(app.app(), *chats, "same@corp.ru", *saved_session("same"))));
}

TEST_F(ServiceSettings, TheSwitchesAreSavedAndReadBack) {
    EXPECT_EQ(call("chat_config").at("notify"), true);
    EXPECT_EQ(call("chat_set_notify", {{"on", false}}), nullptr);
    EXPECT_EQ(call("chat_set_transcribe", {{"on", true}}), nullptr);
    const json::Value config = call("chat_config");
    EXPECT_EQ(config.at("notify"), false);
    EXPECT_EQ(config.at("transcribe"), true);
    const auto written = chat::read_chats_file(read_file(data.path() / "chats.json"));
    ASSERT_TRUE(written.ok());
    EXPECT_FALSE(written->notify);
    EXPECT_TRUE(written->transcribe);

    // A text where a boolean belongs is refused, and the refusal must not disturb the stored
    // value, still false from above.
    EXPECT_FALSE(failure("chat_set_notify", {{"on", "да"}}).empty());
    EXPECT_FALSE(call("chat_config").at("notify").get<bool>());
}

}  // namespace
}  // namespace vrk::test
