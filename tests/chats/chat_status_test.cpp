// Where each mailbox's chats stand, as the page asks for it: one record per
// real mailbox in the order they were added, made from the chat list's skips
// when the connection code has written none, and always all thirteen keys.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

// Runs the "chat_status" command against a real mail store and a chat state loaded from a
// temporary folder. The answer joins three sources: the accounts table gives the mailboxes and
// their order, update_status gives written records, and the skips in chats.json fill in where no
// record was written. The constructor writes that file before loading the state, since the skips
// are read from it, and registers both states with the application so that the command can find
// them. Members are declared in the order they depend on each other: the store comes before the
// state that takes its handle.
class ChatStatus : public ::testing::Test {
protected:
    ChatStatus() {
        std::ofstream(data.path() / "chats.json")
            << R"({"skipped": {"b": {"at": 1, "reason": "на сервере «Ворны» нет пространства для этого адреса, и его не приглашали"},)"
            << R"( "c": {"at": 2, "reason": "", "manual": true}, "d": {"at": 3, "reason": ""}}})";
        chats = *chats::ChatState::load(data.path(), 0);
        app.managed().manage(state);
        app.managed().manage(chats);
    }
    // The provider is set by SQL after the mailbox is created, because "demo" is what marks a
    // mailbox that must not be listed.
    void add(const std::string& id, const char* provider = "custom") {
        mail.mailbox(id, "inbox");
        mail.exec("UPDATE accounts SET provider = '" + std::string(provider) + "' WHERE id = '" + id + "'");
    }
    json::Value status() { return answered(app, "chat_status", json::Value::object()); }

    TempDir data;
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};
};

TEST_F(ChatStatus, NoRealMailboxAnswersAnEmptyList) {
    EXPECT_EQ(status(), json::Value::array());
    add("demo1", "demo");
    EXPECT_EQ(status(), json::Value::array());
}

TEST_F(ChatStatus, RecordsFollowTheMailboxesAndTheirSkips) {
    // The ids are added out of alphabetical order, so a list sorted by id would fail the checks.
    for (const char* id : {"d", "a", "c", "b"}) add(id);
    add("x", "demo");
    chats->update_status("gone", [](auto& s) { s.state = "online"; });  // its mailbox was deleted
    chats->update_status("d", [](auto& s) { s.state = "connecting"; s.note = "Подключаюсь…"; });

    // The raw text is kept because parsing would lose the key order, which the first check
    // compares. A record holds no nested object, so cutting at the first closing brace yields the
    // whole first record.
    const std::string raw = app.call_and_wait("chat_status", json::Value::object()).json;
    const auto list = json::Value::parse(raw);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(raw.substr(0, raw.find('}') + 1),
              R"([{"accountId":"d","email":"","state":"connecting","server":"","userId":"","org":"","internalDomains":[],)"
              R"("note":"Подключаюсь…","error":"","awaitingCode":false,"codeFrom":"","codeManual":false,"access":""})")
        << "a written record is answered as it is, whatever the skip says";
    struct Case { const char* id; const char* state; const char* error; };
    // Positions follow the order of adding: "a" has no skip and "c" was skipped manually with no
    // reason, so both are "off" without an error. "b" has a reason, which turns its state into
    // "none" and becomes the error text.
    for (const auto& [at, expected] : {std::pair{1, Case{"a", "off", ""}},
                                       std::pair{2, Case{"c", "off", ""}},
                                       std::pair{3, Case{"b", "none", "на сервере «Ворны» нет пространства для этого адреса, и его не приглашали"}}}) {
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(list[at]["accountId"], expected.id);
        EXPECT_EQ(list[at]["email"], std::string(expected.id) + "@corp.ru");
        EXPECT_EQ(list[at]["state"], expected.state);
        EXPECT_EQ(list[at]["error"], expected.error);
    }
}

TEST_F(ChatStatus, AStoreThatCannotBeReadAnswersNoMailboxes) {
    add("a");
    chats->update_status("a", [](auto& s) { s.state = "online"; });
    // Without the accounts table the mailboxes cannot be read. The command then answers an empty
    // list instead of failing, and the record in memory for "a" does not appear on its own.
    mail.exec("DROP TABLE accounts");
    EXPECT_EQ(status(), json::Value::array());
}

}  // namespace
}  // namespace vrk::test
