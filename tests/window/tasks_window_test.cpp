// The tasks board in the real window: a letter synced from Dovecot becomes a task, the
// board under «Задачи» shows it with its source, ticking it moves it to «Сделано» and
// the back end keeps it done, and «Открыть письмо» takes the mail section to that letter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль задач";

const std::string kLetter = test::letter_of({.message_id = "estimate-1@kordant-mail.test",
                                             .subject = "Смета на ремонт",
                                             .body = "Пришлите, пожалуйста, смету до пятницы.",
                                             .date = "Thu, 05 Mar 2026 10:00:00 +0000",
                                             .from = "Игорь Белов <belov@remont.test>"});

TEST(TasksWindow, ALetterTaskIsTickedDoneAndOpensItsLetter) {
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {kLetter}), "");
    auto& page = peers.window->page();
    peers.connect(kLogin, kPassword, 1);
    page.wait_for(".reader h2", "Смета на ремонт");

    const auto found = peers.invoke("message_by_mid", "{mid: '<estimate-1@kordant-mail.test>'}");
    ASSERT_TRUE(found.is_number_integer()) << found.dump();
    const auto letter_id = found.get<std::int64_t>();
    const auto task_id = peers.invoke(
        "save_task", "{id: null, kind: 'todo', title: 'Подготовить смету', due: null, who: 'Игорь Белов', remindAt: null, "
                     "whoEmail: 'belov@remont.test', remindMe: true, remindThem: false, source: null, messageId: " +
                         std::to_string(letter_id) + ", quote: 'смету до пятницы'}");

    page.click(page.wait_for("nav.rail button[aria-label='Задачи']"));
    const std::string card = "[data-column='todo'] [data-task='" + std::to_string(task_id.get<std::int64_t>()) + "']";
    page.wait_for(card, "Подготовить смету");
    page.wait_for(card + " .meta", "из письма");
    page.wait_for(card + " .meta", "«смету до пятницы»");
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("TasksWindow") / "board.png");

    page.click(page.wait_for(card + " input[aria-label='Отметить сделанным']"));
    const std::string done = "[data-column='done'] [data-task='" + std::to_string(task_id.get<std::int64_t>()) + "']";
    page.wait_for(done, "Подготовить смету");
    const auto tasks = peers.invoke("tasks", "{accounts: null}");
    ASSERT_EQ(tasks.size(), 1u) << tasks.dump();
    EXPECT_EQ(tasks[0]["status"], "done");
    EXPECT_EQ(tasks[0]["messageId"].get<std::int64_t>(), letter_id);

    page.click(page.wait_for(done + " button[aria-label='Открыть письмо']"));
    page.wait_for(".reader h2", "Смета на ремонт");
    EXPECT_FALSE(page.find("section.tasks").has_value());
}

}  // namespace
}  // namespace vrk
