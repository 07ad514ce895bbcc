// What the user writes before it is sent, through the command table: the
// send-later queue through its states, the letter read back before it leaves
// the queue, the sender check, drafts, the default signature, and the sender
// name with its push to a chat server (a fake: the chat client does not exist).
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <set>

#include "app/chats/chat_profiles.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/store/store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

constexpr const char* kMe = "custom:me@corp.ru";
constexpr const char* kOther = "custom:other@corp.ru";
// The value does not fit a signed 32-bit integer, so a send time must stay 64 bits wide all the
// way to the table.
constexpr std::int64_t kFar = 4'000'000'000;  // a send time no test reaches

// Text that does not parse fails the test but yields a null value, so the caller goes on to its
// own checks.
json::Value parse(const std::string& text) {
    auto value = json::parse_strict(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : json::Value();
}

// Stands in for the chat client: connected_ids decides which accounts have chats, pushed records
// each name sent, and refuse makes the server turn the push down.
class ChatProfilesFake final : public chats::ChatProfiles {
  public:
    bool connected(const std::string& account_id) const override {
        std::lock_guard lock(mu);
        return connected_ids.count(account_id) != 0;
    }
    boost::asio::awaitable<Status> set_own_profile(const std::string& account_id,
                                                   std::string name) override {
        // Holding the guard to the end is fine in this coroutine because nothing in it is awaited,
        // so it never suspends with the mutex held.
        std::lock_guard lock(mu);
        // Recorded before the refusal is considered, so a test can tell a push that was refused
        // from one that was never tried.
        pushed.emplace_back(account_id, name);
        if (refuse) co_return CoreError::chat("сервер отказал");
        co_return Status{};
    }

    // Mutable because connected() is const and still has to lock it.
    mutable std::mutex mu;
    std::set<std::string> connected_ids;
    std::vector<std::pair<std::string, std::string>> pushed;
    bool refuse = false;
};

// Runs the application's full command table on a database file of its own, with two mailboxes.
// Tests act through commands and then look at the tables directly, so they check what was stored
// as well as what was answered.
class WritingCommands : public ::testing::Test {
  protected:
    WritingCommands() {
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state =
            std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        app.managed().manage(state);
        // Handed over as the interface, while the fixture keeps the fake's own type so that tests
        // can set it up and read what was pushed.
        app.managed().manage(std::shared_ptr<chats::ChatProfiles>(chat));
        EXPECT_TRUE(
            mail::insert_account(store(), kMe, mail::MailProvider::Custom, "Me@corp.ru", "Я", 1)
                .ok());
        EXPECT_TRUE(mail::insert_account(store(), kOther, mail::MailProvider::Custom,
                                         "other@corp.ru", "Он", 2)
                        .ok());
        // Each mailbox has a shared box of its own. This lets a test try an address that is a
        // shared box, but of the other mailbox.
        exec("INSERT INTO shared_boxes (account_id, address, added_at) VALUES ('" +
             std::string(kMe) + "', 'box@corp.ru', 1), ('" + kOther + "', 'team@corp.ru', 1)");
    }

    store::Store& store() { return state->store(); }
    // The store lock is a temporary that ends with the statement, so it is free again before a
    // command needs it. An ASSERT here leaves only this helper; the test itself goes on.
    void exec(const std::string& sql) {
        auto done = store().lock()->exec_batch(sql);
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
    // Reads the first column as text, so numbers have to be cast in the SQL. An error comes back
    // in brackets instead of failing, which lets a test expect a missing row as "(хранилище: Query
    // returned no rows)".
    std::string text_of(const std::string& sql) {
        auto v = store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.text(0); });
        return v.ok() ? *v : "(" + v.error().text() + ")";
    }
    commands::Answer call(std::string name, json::Value args = json::Value::object()) {
        return app.call_and_wait(std::move(name), std::move(args));
    }
    // The answer's JSON, or "error: " and the error's text.
    std::string answer(std::string name, json::Value args = json::Value::object()) {
        return test::answer_text(call(std::move(name), std::move(args)));
    }
    std::size_t events_named(std::string_view name) { return app.shell().count(name); }
    // Queues a letter from the first mailbox and gives its id, which is the whole answer. A
    // refusal fails the test and gives 0.
    std::int64_t schedule(const json::Value& out, std::int64_t send_at) {
        auto a = call("schedule_send", {{"accountId", kMe}, {"out", out}, {"sendAt", send_at}});
        EXPECT_TRUE(a.ok) << a.json;
        return a.ok ? std::stoll(a.json) : 0;
    }
    // Status of every listed letter, in the list's order: "id:status".
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const auto& item : parse(answer("list_scheduled")))
            out.push_back(std::to_string(item["id"].get<std::int64_t>()) + ":" +
                          item["status"].get<std::string>());
        return out;
    }
    // "name*" for the default, in list order.
    static std::vector<std::string> names(const std::string& list) {
        // Tells order and default in one comparison: two signatures with the first as default read
        // "Короткая*", "Английская".
        std::vector<std::string> out;
        for (const auto& s : parse(list))
            out.push_back(s["name"].get<std::string>() + (s["isDefault"].get<bool>() ? "*" : ""));
        return out;
    }

    // Declared first and so destroyed last: the application and the state let go of the database
    // before its folder is removed.
    test::TempDir temp;
    std::shared_ptr<shell::AppState> state;
    std::shared_ptr<ChatProfilesFake> chat = std::make_shared<ChatProfilesFake>();
    test::TestApp app{commands::application_commands()};
};

// Only the recipient, the subject and the body are given; a letter read back from the queue shows
// the other fields filled with null or empty values.
json::Value letter(std::string subject, std::string body = "Текст") {
    return {{"to", "a@corp.ru"}, {"subject", std::move(subject)}, {"body", std::move(body)}};
}

// Puts one letter in each state, then moves and cancels every one of them, to show which states
// allow it and which calls tell the page that the queue changed.
TEST_F(WritingCommands, ScheduledLettersThroughTheirStates) {
    const auto pending = schedule(letter("ждёт"), kFar);
    // Times 0, 1 and 2 are long past, so these three are due, while the one at kFar is not and
    // stays pending.
    const auto sending = schedule(letter("уходит"), 0);
    const auto sent = schedule(letter("ушло"), 1);
    const auto failed = schedule(letter("не ушло"), 2);
    EXPECT_EQ(events_named("proposals-updated"), 4u);
    // A sender takes the three due letters; two of its sends end.
    ASSERT_EQ(mail::claim_scheduled(store(), 10)->size(), 3u);
    // Claiming made all three "sending"; two now get their end, and the third is left in the
    // middle of its send.
    ASSERT_TRUE(
        mail::set_scheduled_status(store(), sent, "sent", std::nullopt, std::time(nullptr)).ok());
    ASSERT_TRUE(mail::set_scheduled_status(store(), failed, "failed", "сеть: таймаут", 10).ok());
    // The letter being sent is not listed. The others come by send time: 1, 2, then kFar.
    EXPECT_EQ(listed(), (std::vector<std::string>{std::to_string(sent) + ":sent",
                                                  std::to_string(failed) + ":failed",
                                                  std::to_string(pending) + ":pending"}));

    // What each starting state turns into. A failed letter goes back to pending when it is moved,
    // while one that is being sent or was sent keeps its status.
    struct Case {
        std::int64_t id;
        const char* state;
        const char* after_reschedule;  // each is moved to send at 50
        const char* cancel;            // the answer's subject, or the refusal
        const char* after_cancel;      // the row's status, or its absence
    } cases[] = {
        {pending, "pending", "pending", "ждёт", "(хранилище: Query returned no rows)"},
        {failed, "failed", "pending", "не ушло", "(хранилище: Query returned no rows)"},
        {sending, "sending", "sending",
         "error: Письмо уже отправляется — отменить отправку нельзя.", "sending"},
        {sent, "sent", "sent", "error: Письмо уже отправлено — отменить отправку нельзя.", "sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const auto status = "SELECT status FROM scheduled WHERE id = " + std::to_string(c.id);
        const auto events = events_named("proposals-updated");
        // Rescheduling answers null and sends the event in every state, even where the status
        // stays as it was, so the answer alone does not tell whether the letter was moved.
        EXPECT_EQ(answer("reschedule", {{"id", c.id}, {"sendAt", 50}}), "null");
        EXPECT_EQ(text_of(status), c.after_reschedule);
        EXPECT_EQ(events_named("proposals-updated"), events + 1);

        const auto cancelled = answer("cancel_scheduled", {{"id", c.id}});
        if (cancelled.starts_with("error: ")) {
            EXPECT_EQ(cancelled, c.cancel);
            // Still only the event from the reschedule: a refused cancel announces nothing. In the
            // other branch the successful cancel adds a second one.
            EXPECT_EQ(events_named("proposals-updated"), events + 1);
        } else {
            EXPECT_EQ(parse(cancelled)["subject"], c.cancel);
            EXPECT_EQ(events_named("proposals-updated"), events + 2);
        }
        // A cancelled letter's row is gone, so the query itself errs, and the bracketed text is
        // the expected value.
        EXPECT_EQ(text_of(status), c.after_cancel);
    }
    // The letter still being sent keeps its row too, as the loop has just checked, but the list
    // leaves it out.
    EXPECT_EQ(listed(), std::vector<std::string>{std::to_string(sent) + ":sent"});
    // For an unknown id the two commands differ: rescheduling passes quietly, while cancelling is
    // an error, having no letter to give back.
    EXPECT_EQ(answer("reschedule", {{"id", 9999}, {"sendAt", 1}}), "null");
    EXPECT_EQ(answer("cancel_scheduled", {{"id", 9999}}),
              "error: хранилище: Query returned no rows");
}

TEST_F(WritingCommands, ACancelledLetterIsReadBackBeforeItLeavesTheQueue) {
    const auto id = schedule(letter("Тема"), kFar);
    // Compared as a whole, since this letter goes back to the user for editing: fields that were
    // not given must be there as null or empty, not missing.
    EXPECT_EQ(
        answer("cancel_scheduled", {{"id", id}}),
        R"({"to":"a@corp.ru","cc":"","subject":"Тема","body":"Текст","html":null,"inReplyTo":null,)"
        R"("references":[],"attachments":[],"forwardOf":null,"calendar":null,"fromAddr":null})");

    // A stored letter that no longer reads as one stays queued and listed.
    exec("INSERT INTO scheduled (account_id, payload, send_at, created_at) VALUES ('" +
         std::string(kMe) + "', '{\"to\":1}', 5, 1)");
    // The highest id is the row just inserted by hand. It is cast because text_of reads text.
    const auto broken = std::stoll(text_of("SELECT CAST(MAX(id) AS TEXT) FROM scheduled"));
    const auto events = events_named("proposals-updated");
    // The payload's "to" is a number, so reading it as a letter fails. As that happens before the
    // row is deleted, the letter is not lost.
    const auto refused = answer("cancel_scheduled", {{"id", broken}});
    EXPECT_TRUE(refused.starts_with("error: json: ")) << refused;
    EXPECT_EQ(events_named("proposals-updated"), events);
    auto list = parse(answer("list_scheduled"));
    // The first letter was cancelled above, so the one left is the broken one. The list shows it
    // with empty texts instead of failing as a whole.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], broken);
    EXPECT_EQ(list[0]["to"], "");
    EXPECT_EQ(list[0]["snippet"], "");
}

TEST_F(WritingCommands, AScheduledLetterGoesOutOnlyFromTheMailboxOrItsSharedBoxes) {
    struct Case {
        const char* account;
        json::Value from;
        std::string refusal;  // empty: queued
    } cases[] = {
        {kMe, nullptr, ""},
        {kMe, "   ", ""},
        {kMe, " ME@Corp.ru ", ""},
        {kMe, "Box@corp.ru", ""},
        {kMe, "team@corp.ru", "авторизация: team@corp.ru — не общий ящик этого ящика"},
        {kMe, " Stranger@Corp.ru", "авторизация: stranger@corp.ru — не общий ящик этого ящика"},
        {"custom:nobody@corp.ru", nullptr, "не найдено: custom:nobody@corp.ru"},
    };
    for (const auto& c : cases) {
        auto out = letter("Тема");
        // A null case leaves the key out altogether. The stored payload then holds fromAddr as
        // null, so the comparison below still works.
        if (!c.from.is_null()) out["fromAddr"] = c.from;
        out["unknownKey"] = 1;
        const auto events = events_named("proposals-updated");
        // A negative send time is taken as it is and stored as -5.
        const auto got =
            answer("schedule_send", {{"accountId", c.account}, {"out", out}, {"sendAt", -5}});
        if (!c.refusal.empty()) {
            EXPECT_EQ(got, "error: " + c.refusal);
            // A refused letter leaves the queue unannounced, as nothing was added to it.
            EXPECT_EQ(events_named("proposals-updated"), events);
            continue;
        }
        // Stored as received, without keys the letter does not have.
        const auto payload = parse(text_of("SELECT payload FROM scheduled WHERE id = " + got));
        EXPECT_EQ(payload["fromAddr"], c.from);
        EXPECT_FALSE(payload.contains("unknownKey"));
        EXPECT_EQ(text_of("SELECT CAST(send_at AS TEXT) FROM scheduled WHERE id = " + got), "-5");
    }
    // A letter without a subject and a body is turned down as a bad argument, before any question
    // of who sends it.
    EXPECT_TRUE(
        answer("schedule_send", {{"accountId", kMe}, {"out", {{"to", "a@corp.ru"}}}, {"sendAt", 1}})
            .starts_with("error: invalid args `out` for command `schedule_send`"));
}

// The limit counts characters, not bytes, so a cut can never fall inside a letter of the text.
TEST_F(WritingCommands, TheQueueShowsTheFirst140CharactersOfTheText) {
    std::string long_body;
    for (int i = 0; i < 200; ++i) long_body += "ж";
    schedule(letter("Длинное", long_body), kFar);
    // Queued second but due one second earlier, so it comes first in the list.
    schedule(letter("Короткое", "десять букв"), kFar - 1);
    auto list = parse(answer("list_scheduled"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["snippet"], "десять букв");
    // "ж" takes 2 bytes in UTF-8, so 140 characters are 280 bytes of the body's 400. A cut at 140
    // bytes would leave just 70 letters.
    EXPECT_EQ(list[1]["snippet"].get<std::string>().size(), 280u);
    EXPECT_EQ(list[1]["error"], nullptr);
    EXPECT_EQ(list[1]["accountId"], kMe);
}

TEST_F(WritingCommands, DraftsAreSavedUnderIdsThatAreNeverGivenAgain) {
    EXPECT_EQ(answer("drafts"), "[]");
    // The payload is kept as opaque text: it need not be JSON, and its outer spaces survive, as
    // the check further down shows.
    const std::string first = answer("save_draft", {{"mode", "new"},
                                                    {"payload", " не JSON "},
                                                    {"subject", ""},
                                                    {"recipients", " b@corp.ru "}});
    // A null id means the same as none: a new draft is made.
    const std::string second = answer("save_draft", {{"id", nullptr},
                                                     {"accountId", kMe},
                                                     {"mode", "reply"},
                                                     {"sourceId", 7},
                                                     {"payload", "{}"},
                                                     {"subject", "Ответ"},
                                                     {"recipients", ""}});
    auto drafts = parse(answer("drafts"));
    ASSERT_EQ(drafts.size(), 2u);
    // The order of the two drafts is not relied on; the blank one is picked by its id.
    const auto& blank = drafts[0]["id"] == std::stoll(first) ? drafts[0] : drafts[1];
    EXPECT_EQ(blank["accountId"], nullptr);
    EXPECT_EQ(blank["sourceId"], nullptr);
    EXPECT_EQ(blank["payload"], " не JSON ");

    // The newest draft goes to the trash while a window still holds its id;
    // a new draft does not take that id, so the window's save cannot land on it.
    EXPECT_EQ(answer("trash_draft", {{"id", std::stoll(second)}}), "null");
    // A plain SQLite integer key takes the highest id plus one, so deleting the newest row would
    // hand its number out again. This draft would then sit under the id the window still holds.
    const std::string third =
        answer("save_draft",
               {{"mode", "new"}, {"payload", "{}"}, {"subject", "Третий"}, {"recipients", ""}});
    EXPECT_NE(third, second);
    // The window saves under the id of the trashed draft. That must leave the third draft alone,
    // and the check on its subject proves it.
    const std::string stale = answer("save_draft", {{"id", std::stoll(second)},
                                                    {"mode", "reply"},
                                                    {"payload", "{}"},
                                                    {"subject", "Ответ, правка"},
                                                    {"recipients", ""}});
    EXPECT_NE(stale, third);
    EXPECT_EQ(text_of("SELECT subject FROM drafts WHERE id = " + third), "Третий");
    // The trash keeps the draft as it was when thrown away: the subject before the later edit, and
    // the empty recipients after the bar.
    EXPECT_EQ(text_of("SELECT title || '|' || detail FROM trash WHERE kind = 'draft'"), "Ответ|");

    EXPECT_EQ(answer("delete_draft", {{"id", std::stoll(first)}}), "null");
    EXPECT_EQ(answer("delete_draft", {{"id", 12345}}), "null");
    // What remains is the third draft and the one made by the stale save, so that edit was kept as
    // a draft of its own. Deleting an unknown id changed nothing.
    EXPECT_EQ(parse(answer("drafts")).size(), 2u);
}

TEST_F(WritingCommands, TheFirstSignatureIsTheDefaultAndDeletingTheDefaultPromotesTheNewest) {
    // Each save answers with the whole list, which names() then reads. Id 0 makes a new signature.
    auto save = [&](std::int64_t id, const std::string& name, bool is_default) {
        return answer("save_signature", {{"signature",
                                          {{"id", id},
                                           {"name", name},
                                           {"html", "<b>x</b>"},
                                           {"text", "x"},
                                           {"isDefault", is_default}}}});
    };
    EXPECT_EQ(answer("signatures"), "[]");
    // Saved with isDefault false and still the default, because there was no other. The name is
    // stored trimmed.
    EXPECT_EQ(names(save(0, "  Основная  ", false)), std::vector<std::string>{"Основная*"});
    save(0, "Короткая", false);
    save(0, "Английская", false);
    // The moments of the saves, a second apart: the short one was saved last.
    exec(
        "UPDATE signatures SET updated_at = CASE name WHEN 'Основная' THEN 100 WHEN 'Английская' "
        "THEN 200 "
        "ELSE 300 END");
    // The default leads the list even though its save time, 100, is the oldest, so the first entry
    // is the one to delete.
    const auto first = parse(answer("signatures"))[0]["id"].get<std::int64_t>();
    // Of the two left, "Короткая" with 300 is newer than "Английская" with 200, so it becomes the
    // default. With equal times this choice would not be settled.
    EXPECT_EQ(names(answer("delete_signature", {{"id", first}})),
              (std::vector<std::string>{"Короткая*", "Английская"}));
    EXPECT_EQ(text_of("SELECT kind || '|' || title FROM trash"), "signature|Основная");

    // Null leaves no default at all, and no other signature is promoted as happens on deletion.
    // Leaving the id out, as in the next call, is taken the same way.
    EXPECT_EQ(names(answer("set_default_signature", {{"id", nullptr}})),
              (std::vector<std::string>{"Английская", "Короткая"}));
    EXPECT_EQ(names(answer("set_default_signature")),
              (std::vector<std::string>{"Английская", "Короткая"}));
    EXPECT_TRUE(answer("save_signature", {{"signature", {{"id", 0}, {"name", "x"}}}})
                    .starts_with("error: invalid args `signature` for command `save_signature`"));
}

TEST_F(WritingCommands, TheSenderNameIsStoredTrimmedAndItsChatNamePushedWhenChatsAreConnected) {
    // The owner's name is what chats are shown when the sender name is empty or is an address.
    exec("INSERT INTO settings (key, value) VALUES ('owner_names', 'Иван Петров')");
    chat->connected_ids.insert(kMe);
    // A null in stored means there is no account row to look at; an empty pushed means the chat
    // server must not be called.
    struct Case {
        const char* account;
        const char* name;
        const char* stored;
        std::optional<std::string> pushed;
    } cases[] = {
        {kMe, "  Иван  ", "Иван", "Иван"},
        {kMe, "ivan@corp.ru", "ivan@corp.ru", "Иван Петров"},  // an address is no name to show
        {kMe, "   ", "", "Иван Петров"},
        {kOther, " Он ", "Он", std::nullopt},  // its chats are not connected
        {"custom:nobody@corp.ru", "Никто", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the comparison also catches a second push, or one left
        // over from the case before.
        chat->pushed.clear();
        // The answer is null in each case, even for the unknown account, so only the table and the
        // fake show what really happened.
        EXPECT_EQ(answer("set_sender_name", {{"accountId", c.account}, {"name", c.name}}), "null");
        if (c.stored) {
            EXPECT_EQ(text_of("SELECT sender_name FROM accounts WHERE id = '" +
                              std::string(c.account) + "'"),
                      c.stored);
        }
        if (c.pushed) {
            EXPECT_EQ(chat->pushed,
                      (std::vector<std::pair<std::string, std::string>>{{c.account, *c.pushed}}));
        } else {
            EXPECT_TRUE(chat->pushed.empty());
        }
    }
    // A chat server that refuses changes nothing of the answer.
    chat->refuse = true;
    EXPECT_EQ(answer("set_sender_name", {{"accountId", kMe}, {"name", "Иван"}}), "null");
    EXPECT_EQ(chat->pushed.size(), 1u);
}

}  // namespace
