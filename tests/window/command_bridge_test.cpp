// The bridge's side of a page call, without a window: the token that marks the
// page's own top frame, the command's JSON answer, the dispatcher's unknown-name
// text, the shell's permission list, the opener's link patterns, and the
// shell's notice, resource and event commands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "app/window/command_bridge.hpp"
#include "app/window/permission_list.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk {
namespace {

// Collects replies in the order they arrive. The lock and condition variable let the test thread
// wait for a reply that another thread delivers, as a coroutine command may.
struct Replies {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<bool, std::string>> got;

    // The callback holds a bare pointer to this object, so the object must outlive any call that
    // can still answer.
    platform::MessageReply reply() {
        return [this](bool ok, std::string text) {
            std::lock_guard lock(mu);
            got.emplace_back(ok, std::move(text));
            cv.notify_all();
        };
    }
    // Counts from 1, so n must be at least 1: wait_for(1) returns got[0]. The size is tested
    // before sleeping, so a reply that arrived during the call itself is not missed.
    std::pair<bool, std::string> wait_for(std::size_t n) {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return got.size() >= n; });
        return got[n - 1];
    }
};

// One command for each way a handler can end: a plain value, a coroutine's value, and an error.
// The template arguments give the command's name, then the names of its JSON arguments.
commands::CommandTable bridge_table() {
    commands::CommandTable table;
    table.sync<"echo_text", "text">([](std::string text) { return text; });
    table.async<"later_text", "text">([](std::string text) -> boost::asio::awaitable<Result<std::string>> {
        co_return text + "!";
    });
    // The integer type is never produced. It only gives the Result a success type, so the call
    // always takes the error path.
    table.sync<"refuse", "why">([](std::string why) -> Result<std::int64_t> { return CoreError::not_found(why); });
    return table;
}

class Bridge : public ::testing::Test {
protected:
    // Declared before the bridge because members are built in declaration order and the bridge is
    // constructed from both the table and the app.
    commands::CommandTable table = bridge_table();
    // The app's own table is empty, so the commands under test can only come from the table handed
    // to the bridge.
    test::TestApp app{commands::CommandTable{}};
    window::CommandBridge bridge{table, app.app(), "0123456789abcdef0123456789abcdef"};
    Replies replies;

    std::pair<bool, std::string> send(const std::string& message) {
        // The expected count is taken before the call, since the reply may already be there when
        // receive returns. Reading the size without the lock relies on one call at a time: each
        // send waits for its own reply.
        const auto n = replies.got.size() + 1;
        bridge.receive(message, replies.reply());
        return replies.wait_for(n);
    }
    std::string call(const std::string& cmd, const std::string& args) {
        // The arguments are pasted in as raw JSON, so they must already be valid. A true ok means
        // only that the bridge accepted the message; the command's own outcome is the first
        // character of the text, 1 or 0. A call to refuse therefore still passes the check below.
        auto [ok, text] = send("{\"token\":\"" + bridge.token() + "\",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}");
        EXPECT_TRUE(ok);
        return text;
    }
};

TEST_F(Bridge, AnswersCommandsByNameWithTheirJson) {
    EXPECT_EQ(call("echo_text", R"({"text":"Привет, \"мир\""})"), R"(1"Привет, \"мир\"")");
    EXPECT_EQ(call("later_text", R"({"text":"ок"})"), R"(1"ок!")");
    EXPECT_EQ(call("x", "{}"), R"(0"Command x not found")");
    // Names are matched with their case: echo_text exists, Echo_text does not.
    EXPECT_EQ(call("Echo_text", R"({"text":"a"})"), R"(0"Command Echo_text not found")");
    EXPECT_EQ(call("echo_text", "{}").substr(0, 2), "0\"");  // a missing argument is the command's error
    EXPECT_EQ(call("refuse", R"({"why":"нет письма"})").substr(0, 1), "0");
}

// The page's letter list goes through the bridge to the application's own
// command, which reads the store.
TEST(BridgeToTheApplication, AnswersTheLetterListWithItsTotal) {
    test::MailStore mail;
    mail.add({.subject = "Первое", .date = 100});
    mail.add({.subject = "Второе", .date = 200});
    const commands::CommandTable table = commands::application_commands();
    test::TestApp app{commands::CommandTable{}};
    // The state has to be managed before the call, because the letter list is read from the store
    // it holds.
    app.managed().manage(std::make_shared<shell::AppState>(mail.handle()));
    window::CommandBridge bridge{table, app.app(), "0123456789abcdef0123456789abcdef"};
    Replies replies;
    bridge.receive("{\"token\":\"" + bridge.token() +
                       "\",\"cmd\":\"query_messages\",\"args\":{\"query\":{\"limit\":1}}}",
                   replies.reply());
    const auto [ok, text] = replies.wait_for(1);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(text.starts_with("1")) << text;  // the page's mark of a command that succeeded
    const auto answer = json::Value::parse(text.substr(1));
    // The total counts both letters although the limit of 1 cuts the items to one. That one is the
    // newer, dated 200 against 100.
    EXPECT_EQ(answer["total"], 2);
    ASSERT_EQ(answer["items"].size(), 1u);
    EXPECT_EQ(answer["items"][0]["subject"], "Второе");
}

TEST_F(Bridge, RefusesMessagesWithoutTheRunsToken) {
    const std::string refused(window::kForeignFrameText);
    // The near misses matter most: a token wrong only in its last digit, the first 16 characters
    // of the right one, and a number in place of text.
    const std::string messages[] = {
        R"({"cmd":"echo_text","args":{"text":"a"}})",
        R"({"token":"0123456789abcdef0123456789abcdee","cmd":"echo_text","args":{"text":"a"}})",
        R"({"token":"0123456789abcdef","cmd":"echo_text","args":{"text":"a"}})",
        R"({"token":1,"cmd":"echo_text","args":{"text":"a"}})",
        R"(["echo_text"])",
        "не JSON",
        "",
    };
    for (const auto& message : messages) {
        SCOPED_TRACE(message);
        // Uses send because call adds the right token and expects acceptance. Each case gets the
        // same text, so the refusal does not tell which part was wrong.
        EXPECT_EQ(send(message), std::make_pair(false, refused));
    }
}

TEST_F(Bridge, ShellCommandsFollowThePermissionList) {
    // Pins the size of the list, so admitting or dropping a command means changing this number on
    // purpose.
    EXPECT_EQ(window::admitted_shell_commands().size(), 118u);
    EXPECT_EQ(call("plugin:app|version", "{}"), "1\"0.82.3\"");
    EXPECT_EQ(call("plugin:app|name", "{}"), "1\"Ворна Кордант\"");
    EXPECT_EQ(call("plugin:app|identifier", "{}"), "1\"ru.ostrel.vorna-mail\"");
    // These come back as a command's error, marked 0, in an accepted message, unlike a wrong
    // token, which fails the whole message.
    for (const char* refused : {"plugin:updater|check", "plugin:window|close", "plugin:window|set_title",
                                "plugin:opener|open_path", "plugin:window|hide"})
        EXPECT_EQ(call(refused, "{}"), "0\"Command " + std::string(refused) + " not allowed by ACL\"");
    // Admission is checked apart from the call because an admitted name can still answer with an
    // error, as listen does in the next test.
    EXPECT_TRUE(window::shell_command_admitted("plugin:event|listen"));
    EXPECT_TRUE(window::shell_command_admitted("plugin:window|set_size"));

    EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"mailto:boss@example.ru"})"), "1null");
    EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"https://example.ru/a?b=1"})"), "1null");
    EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"tel:+70000000000"})"), "1null");
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.ru/x"})
        EXPECT_EQ(call("plugin:opener|open_url", std::string(R"({"url":")") + url + "\"}"),
                  "0\"Not allowed to open url " + std::string(url) + "\"");
    // Only the three admitted links are recorded, in call order, so the refused ones never reached
    // the shell.
    EXPECT_EQ(app.shell().opened(),
              (std::vector<std::string>{"mailto:boss@example.ru", "https://example.ru/a?b=1", "tel:+70000000000"}));
}

TEST_F(Bridge, ShowsNoticesAndAnswersTheOtherShellCommandsItServes) {
    EXPECT_EQ(call("plugin:notification|notify", R"({"title":"Встреча через 5 минут","body":"Планёрка, к. 3"})"),
              "1null");
    EXPECT_EQ(call("plugin:notification|notify", R"({"title":"Только заголовок","body":null})"), "1null");
    // Each text starts in the middle of the message: the loop puts the opening words and the
    // backquote in front, giving "invalid args `title` for command `notify`: ..." for an empty
    // object.
    const std::pair<const char*, const char*> refused[] = {
        {"{}", "title` for command `notify`: expected a text that is not empty"},
        {R"({"title":""})", "title` for command `notify`: expected a text that is not empty"},
        {R"({"title":5,"body":"б"})", "title` for command `notify`: expected a text that is not empty"},
        {R"({"title":"а","body":["б"]})", "body` for command `notify`: expected a text"},
    };
    for (const auto& [args, why] : refused)
        EXPECT_EQ(call("plugin:notification|notify", args), "0\"invalid args `" + std::string(why) + "\"") << args;
    // Makes the shell's notice fail, to show that its text reaches the page unchanged as the
    // command's error.
    app.shell().notify_error = "на рабочем столе нет службы уведомлений";
    EXPECT_EQ(call("plugin:notification|notify", R"({"title":"т"})"), "0\"на рабочем столе нет службы уведомлений\"");
    // The failed notice is recorded too, while the four with bad arguments are not. A null body
    // and a missing one both arrive as empty text.
    EXPECT_EQ(app.shell().notices(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Встреча через 5 минут", "Планёрка, к. 3"}, {"Только заголовок", ""}, {"т", ""}}));

    // An admitted name without a handler, such as cancel, gets the unknown-name text and not the
    // permission list's.
    const std::pair<const char*, const char*> answered[] = {
        {"plugin:notification|is_permission_granted", "1true"},
        {"plugin:notification|request_permission", "1\"granted\""},
        {"plugin:notification|permission_state", "1\"granted\""},
        {"plugin:resources|close", "1null"},
        {"plugin:event|unlisten", "1null"},
        {"plugin:event|listen",
         "0\"plugin:event|listen is not served here: events reach the page through window.__VRK__.listen\""},
        // Without a window the window's commands have nothing to act on.
        {"plugin:window|inner_size", "0\"окно приложения ещё не открыто\""},
        {"plugin:notification|cancel", "0\"Command plugin:notification|cancel not found\""},
    };
    for (const auto& [name, answer] : answered) EXPECT_EQ(call(name, "{}"), answer) << name;
}

}  // namespace
}  // namespace vrk
