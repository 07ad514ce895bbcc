// The trash commands as the trash view calls them: the list in its JSON form,
// a restore answered with the item and announced, an unknown item refused, and
// a forget without an id emptying the trash.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/trash/trash_store.hpp"

namespace vrk::test {
namespace {

class TrashCommands : public TrashStore {
protected:
    // The commands look up their state among the app's managed objects, so it has to be registered
    // before the first call. Both members exist by the time this body runs.
    TrashCommands() { app.managed().manage(state); }

    // Puts success and failure into one string: a refusal gets "error: " in front of its JSON, so
    // one comparison checks both the outcome and the content.
    std::string answer(std::string name, json::Value args = json::Value::object()) {
        const auto a = app.call_and_wait(std::move(name), std::move(args));
        return (a.ok ? "" : "error: ") + a.json;
    }

    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(store);
    TestApp app{commands::application_commands()};
};

TEST_F(TrashCommands, ListRestoreAndForget) {
    exec("INSERT INTO drafts (id, payload, subject, updated_at) VALUES (1, '{}', 'Ответ', 1), (2, '{}', 'Счёт', 1)");
    const auto first = put_and_delete("draft", "drafts", 1);
    put_and_delete("draft", "drafts", 2);
    // Gives the first item a detail and an account, so the list shows one item with these fields
    // filled and one with them empty.
    exec("UPDATE trash SET detail = 'кому: a@corp.ru', account_id = 'custom:me@corp.ru' WHERE id = " +
         std::to_string(first));

    // Both items have the same deletion time, so the order rests on the id: the higher one comes
    // first.
    EXPECT_EQ(answer("trash_list"),
              R"([{"id":2,"kind":"draft","title":"draft","detail":"","deletedAt":1700000000,"accountId":""},)"
              R"({"id":1,"kind":"draft","title":"draft","detail":"кому: a@corp.ru","deletedAt":1700000000,)"
              R"("accountId":"custom:me@corp.ru"}])");
    EXPECT_EQ(answer("trash_restore", {{"id", first}}),
              R"({"id":1,"kind":"draft","title":"draft","detail":"кому: a@corp.ru","deletedAt":1700000000,)"
              R"("accountId":"custom:me@corp.ru"})");
    std::size_t announced = 0;
    // Other events may be sent as well; only this name is counted, and one restore must announce
    // it once.
    for (const auto& [event, payload] : app.shell().events()) announced += event == "proposals-updated";
    EXPECT_EQ(announced, 1u);
    EXPECT_EQ(text("SELECT subject FROM drafts"), "Ответ");
    // The first restore took the item out of the trash, so the same id is now unknown.
    EXPECT_EQ(answer("trash_restore", {{"id", first}}), R"(error: "не найдено: в корзине")");

    // A null id means the whole trash; item 2 was still in it until here.
    EXPECT_EQ(answer("trash_forget", {{"id", nullptr}}), "null");
    EXPECT_EQ(answer("trash_list"), "[]");
}

}  // namespace
}  // namespace vrk::test
