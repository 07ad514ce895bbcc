// The task board's commands as the page calls them over a real store: new
// tasks on top, edits that keep the place and re-arm a changed reminder, the
// tie to a letter, the account filter, moves and done marks with their times,
// and deletion into the trash.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::test {
namespace {

// Tests go through the commands by name and read the board back the same way. They turn to SQL for
// columns the board's answer isn't used for, or to set a state the commands would not give
// directly.
class TaskCommands : public ::testing::Test {
  protected:
    // The commands find their state through the app, so it has to be handed over before the first
    // call.
    TaskCommands() { app.managed().manage(state); }

    json::Value call(std::string name, json::Value args = json::Value::object()) {
        return answered(app, std::move(name), std::move(args));
    }
    std::string failure(std::string name, json::Value args) {
        return refused(app, std::move(name), std::move(args));
    }
    // Fills in kind and who when a test leaves them out, so most tests name only what they are
    // about. Without an "id" in args the command creates a task, and its answer is the new id.
    std::int64_t save(json::Value args) {
        args["kind"] = args.value("kind", "todo");
        args["who"] = args.value("who", "");
        return call("save_task", std::move(args)).get<std::int64_t>();
    }
    // The board's task with that id.
    json::Value task(std::int64_t id) {
        for (const auto& t : call("tasks"))
            if (t.at("id") == id) return t;
        // ASSERT macros can't be used in a function that returns a value, so the miss is recorded
        // as a failure and null goes back to the caller.
        ADD_FAILURE() << "no task " << id;
        return nullptr;
    }
    // The qualified name is needed: inside the class, plain scalar would find this member and not
    // the free function.
    std::int64_t scalar(const std::string& sql) { return test::scalar(mail.store(), sql); }
    std::vector<std::string> titles(json::Value args = json::Value::object()) {
        std::vector<std::string> out;
        for (const auto& t : call("tasks", std::move(args))) out.push_back(t.at("title").get<std::string>());
        return out;
    }

    // Members are built in this order and destroyed in reverse. The state takes its handle from
    // mail, so mail must stand first and outlive both the state and the app.
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    TestApp app{commands::application_commands()};
};

// A new task takes the smallest position on the board minus one, counting from 0 when the board is
// empty: -1, then -2. Existing rows are never renumbered for it.
TEST_F(TaskCommands, NewTasksGoOnTopAndAnEditKeepsThePlace) {
    const auto first = save({{"title", "Первая"}});
    const auto second = save({{"title", "Вторая"}, {"due", 1'700'000'000}, {"remindAt", 1'699'990'000}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Вторая", "Первая"}));
    EXPECT_EQ(task(first).at("position"), -1.0);

    const auto t = task(second);
    EXPECT_EQ(t.at("position"), -2.0);
    EXPECT_EQ(t.at("status"), "open");
    EXPECT_EQ(t.at("source"), "manual");
    EXPECT_EQ(t.at("accountId"), nullptr);
    EXPECT_EQ(t.at("remindMe"), true);
    EXPECT_EQ(t.at("remindThem"), false);

    // A done task with the smallest place still counts: the next one goes above it.
    call("move_task", {{"id", first}, {"column", "done"}, {"position", -7.5}});
    // The smallest place is now -7.5, held by the done task, so the new one gets -7.5 - 1 = -8.5.
    // Looking at open tasks alone would have given -3.
    EXPECT_EQ(task(save({{"title", "Третья"}})).at("position"), -8.5);

    // An edit sets every field it is given and clears the ones it leaves out.
    EXPECT_EQ(call("save_task", {{"id", second},
                                 {"kind", "waiting"},
                                 {"title", "Вторая, правка"},
                                 {"who", "Анна"},
                                 {"remindMe", false},
                                 {"source", "assistant"}}),
              second);
    const auto edited = task(second);
    EXPECT_EQ(edited.at("kind"), "waiting");
    EXPECT_EQ(edited.at("title"), "Вторая, правка");
    // The edit names neither due nor remindAt, so both become null. A caller must send the whole
    // task back, or it loses the dates it left out.
    EXPECT_EQ(edited.at("due"), nullptr);
    EXPECT_EQ(edited.at("remindAt"), nullptr);
    EXPECT_EQ(edited.at("remindMe"), false);
    EXPECT_EQ(edited.at("position"), -2.0);
    EXPECT_EQ(edited.at("source"), "manual") << "an edit keeps the source";

    // An unknown id is answered as given and creates nothing.
    EXPECT_EQ(call("save_task", {{"id", 0}, {"kind", "todo"}, {"title", "x"}, {"who", ""}}), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 3);
}

TEST_F(TaskCommands, OnlyTheExactWordAssistantMarksTheSource) {
    // The word is compared as it stands, with no trimming or folding of case. Anything else, null
    // included, is stored as "manual" and not refused.
    for (const auto& [given, stored] : std::vector<std::pair<json::Value, std::string>>{
             {"assistant", "assistant"}, {"Assistant", "manual"}, {" assistant", "manual"}, {nullptr, "manual"}})
        EXPECT_EQ(task(save({{"title", "т"}, {"source", given}})).at("source"), stored) << given.dump();
}

TEST_F(TaskCommands, OnlyAChangedReminderFiresAgain) {
    const auto id = save({{"title", "Напомнить"}, {"remindAt", 1'700'000'000}});
    // Marks the reminder as shown before each edit, so the result tells the two outcomes apart:
    // (1, 5) means the marks were kept, (0, -1) that they were cleared, with -1 standing for NULL.
    // The UPDATE needs no WHERE because the test has a single task.
    const auto edit = [&](json::Value remind_at) {
        mail.exec("UPDATE tasks SET notified = 1, notified_at = 5");
        call("save_task", {{"id", id}, {"kind", "todo"}, {"title", "Напомнить"}, {"who", ""}, {"remindAt", remind_at}});
        return std::make_pair(scalar("SELECT notified FROM tasks"),
                              scalar("SELECT COALESCE(notified_at, -1) FROM tasks"));
    };
    // The order of these edits matters, as each compares its time with the one the previous edit
    // stored. That is why the same null clears the marks the first time and keeps them the second.
    EXPECT_EQ(edit(1'700'000'000), std::make_pair(std::int64_t{1}, std::int64_t{5})) << "the same time";
    EXPECT_EQ(edit(1'700'000'600), std::make_pair(std::int64_t{0}, std::int64_t{-1})) << "a new time";
    EXPECT_EQ(edit(nullptr), std::make_pair(std::int64_t{0}, std::int64_t{-1})) << "no reminder any more";
    EXPECT_EQ(edit(nullptr), std::make_pair(std::int64_t{1}, std::int64_t{5})) << "still none";
    EXPECT_EQ(edit(1'700'000'000), std::make_pair(std::int64_t{0}, std::int64_t{-1})) << "a reminder again";
}

// Giving a messageId on creation takes the account and Message-ID from the stored letter and sets
// the source to "mail"; the caller sends only the letter's id and the quote.
TEST_F(TaskCommands, ANewTaskIsTiedToItsLetter) {
    const auto letter = mail.add({.account = "a2", .message_id = "<q1@corp.ru>"});
    const std::string long_quote(5000, 'x');
    std::string cyrillic;
    for (int i = 0; i < 5000; ++i) cyrillic += "ж";

    const auto tied = save({{"title", "Из письма"}, {"messageId", letter}, {"quote", cyrillic}});
    const auto t = task(tied);
    EXPECT_EQ(t.at("source"), "mail");
    EXPECT_EQ(t.at("accountId"), "a2");
    EXPECT_EQ(t.at("messageId"), letter);
    EXPECT_EQ(t.at("sourceRef"), "<q1@corp.ru>");
    // The letter used takes two bytes in UTF-8, so 5000 of them are cut to 4000 and fill 8000
    // bytes. A limit in bytes would stop at 2000 letters.
    EXPECT_EQ(t.at("quote").get<std::string>().size(), 4000u * 2) << "4000 letters, not bytes";

    EXPECT_EQ(task(save({{"title", "Без цитаты"}, {"messageId", letter}})).at("quote"), "");
    const auto no_mid = mail.add({});
    // A letter without a Message-ID can still be tied; the reference is then an empty string and
    // not null.
    EXPECT_EQ(task(save({{"title", "Без Message-ID"}, {"messageId", no_mid}})).at("sourceRef"), "");

    // A letter that is not stored: the task stays, made by hand, and the call says why.
    EXPECT_EQ(failure("save_task", {{"kind", "todo"}, {"title", "Потерянное"}, {"who", ""}, {"messageId", 999}}),
              "не найдено: письмо");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE title = 'Потерянное' AND source = 'manual' "
                     "AND message_id "
                     "IS NULL"),
              1);

    // An edit never ties.
    call("save_task", {{"id", tied},
                       {"kind", "todo"},
                       {"title", "Из письма"},
                       {"who", ""},
                       {"messageId", no_mid},
                       {"quote", "другое"}});
    // The edit named another stored letter, so the tie is kept because edits ignore the field, not
    // because the letter was missing.
    EXPECT_EQ(task(tied).at("messageId"), letter);
}

TEST_F(TaskCommands, TheAccountFilterKeepsTasksOfNoMailbox) {
    save({{"title", "Общая"}});
    const auto a = save({{"title", "Ящик a"}});
    const auto b = save({{"title", "Ящик b"}});
    // The accounts are set by SQL because tasks made by hand get none, and only a letter would
    // bring one.
    mail.exec("UPDATE tasks SET account_id = 'a' WHERE id = " + std::to_string(a) +
              "; UPDATE tasks SET account_id = 'b' WHERE id = " + std::to_string(b));
    const std::vector<std::string> all{"Ящик b", "Ящик a", "Общая"};
    EXPECT_EQ(titles(), all);
    // Null and an empty list both mean no filter, the same as leaving the argument out. An empty
    // list does not mean "no mailbox".
    EXPECT_EQ(titles({{"accounts", nullptr}}), all);
    EXPECT_EQ(titles({{"accounts", json::Value::array()}}), all);
    EXPECT_EQ(titles({{"accounts", {"a"}}}), (std::vector<std::string>{"Ящик a", "Общая"}));
    // Account ids are compared with case, so "A" matches neither mailbox, and only the task
    // without an account is left.
    EXPECT_EQ(titles({{"accounts", {"A"}}}), (std::vector<std::string>{"Общая"}));
}

TEST_F(TaskCommands, MovesAndDoneMarksKeepTheirTimes) {
    const auto id = save({{"title", "Задача"}});
    const auto done_at = [&] { return scalar("SELECT COALESCE(done_at, -1) FROM tasks"); };

    call("move_task", {{"id", id}, {"column", "done"}, {"position", 3}});
    // Sets a known time in the past, so a later write of the current time can't be mistaken for
    // the kept one.
    mail.exec("UPDATE tasks SET done_at = 100");
    call("move_task", {{"id", id}, {"column", "done"}, {"position", 2.5}});
    EXPECT_EQ(done_at(), 100) << "the first done time stays";
    EXPECT_EQ(task(id).at("position"), 2.5);
    // The done column changes the status alone. The kind stays, so the task still knows which
    // column it came from.
    EXPECT_EQ(task(id).at("kind"), "todo");

    // The two ways to finish a task differ here: moving inside the done column keeps the old time,
    // while this command writes a new one even though the task is done already.
    call("set_task_done", {{"id", id}, {"done", true}});
    EXPECT_GT(done_at(), 100) << "ticking off takes the latest time";

    // A column other than "done" becomes the task's kind; the move also reopens the task and
    // clears its done time.
    call("move_task", {{"id", id}, {"column", "waiting"}, {"position", 0}});
    EXPECT_EQ(task(id).at("status"), "open");
    EXPECT_EQ(task(id).at("kind"), "waiting");
    EXPECT_EQ(done_at(), -1);

    // Only lower-case "done" finishes a task. "Done" is taken as one more kind and stored as
    // given, without a check against known columns.
    call("move_task", {{"id", id}, {"column", "Done"}, {"position", 0}});
    EXPECT_EQ(task(id).at("status"), "open");
    EXPECT_EQ(task(id).at("kind"), "Done");

    call("set_task_done", {{"id", id}, {"done", true}});
    call("set_task_done", {{"id", id}, {"done", false}});
    EXPECT_EQ(task(id).at("status"), "open");
    EXPECT_EQ(done_at(), -1);

    // Unknown ids are no error.
    for (const char* name : {"move_task", "set_task_done", "mark_task_notified", "delete_task"})
        EXPECT_EQ(call(name, {{"id", id + 100}, {"column", "done"}, {"position", 0}, {"done", true}}), nullptr) << name;
    // The position must be a JSON number; a string holding one is refused, not converted. Only the
    // start of the message is compared, so the wording after it may change.
    EXPECT_EQ(
        failure("move_task", {{"id", id}, {"column", "done"}, {"position", "1"}}).rfind("invalid args `position`", 0),
        0u);
}

TEST_F(TaskCommands, TheSyncSeesChangesButNotAShownReminder) {
    const auto id = save({{"title", "Синхронная"}});
    // Reads the task's local sequence number, which grows when there is a change for the sync to
    // pick up.
    const auto seq = [&] {
        return scalar("SELECT local_seq FROM task_sync_entries WHERE task_id = " + std::to_string(id));
    };
    const auto before = seq();
    call("mark_task_notified", {{"id", id}});
    EXPECT_EQ(seq(), before);
    // Proves that the mark was really written. Without this, the unchanged number above would also
    // pass if the command had done nothing.
    EXPECT_GT(scalar("SELECT notified_at FROM tasks"), 0);
    call("set_task_done", {{"id", id}, {"done", true}});
    EXPECT_GT(seq(), before);
}

TEST_F(TaskCommands, ADeletedTaskWaitsInTheTrash) {
    const auto dated = save({{"title", "Со сроком"}, {"due", 1'700'000'000}});
    const auto undated = save({{"title", "Без срока"}});
    call("delete_task", {{"id", dated}});
    call("delete_task", {{"id", undated}});
    // Deleting the same task again is no error and must not add a second entry, hence the size of
    // 2 below.
    call("delete_task", {{"id", undated}});

    const auto trash = call("trash_list");
    ASSERT_EQ(trash.size(), 2u);
    // The last deleted comes first, so the dated task, deleted before the other, is at index 1.
    EXPECT_EQ(trash[1].at("title"), "Со сроком");
    // 1'700'000'000 is 22:13:20 on 14 November in UTC, and three hours later it is already the
    // 15th. A date taken in UTC would be a day short.
    EXPECT_EQ(trash[1].at("detail"), "срок 15.11.2023") << "the day at UTC+3";
    EXPECT_EQ(trash[1].at("kind"), "task");
    // The trash gives an empty string for a task without a mailbox, where the board itself answers
    // null.
    EXPECT_EQ(trash[1].at("accountId"), "");
    EXPECT_EQ(trash[0].at("detail"), "");
    EXPECT_EQ(call("tasks"), json::Value::array());

    // Restoring goes by the id of the trash entry. The task then returns under its former id with
    // its due time, so anything that refers to it by id still finds it.
    call("trash_restore", {{"id", trash[1].at("id")}});
    EXPECT_EQ(task(dated).at("due"), 1'700'000'000);
}

}  // namespace
}  // namespace vrk::test
