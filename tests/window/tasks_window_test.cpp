// The tasks board in the real window: a letter synced from Dovecot becomes a task, the
// board under «Задачи» shows it with its source, ticking it moves it to «Сделано» and
// the back end keeps it done, and «Открыть письмо» takes the mail section to that letter.
// In reading mode the conversation brief stands beside the letter and its «Ответить» replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/llm_replies.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"
#include "tests/window/window_model.hpp"

namespace vrk {
namespace {

// Both tests rest on one letter, kLetter, and drive the program from two sides: clicks and waits
// on the page, and back-end commands called directly through invoke. Each starts its own
// MailboxWindow with the letter in the mailbox, connects, and waits for the reader to show it
// before doing anything else. The letter's Message-ID ties the sides together: message_by_mid
// turns it into the number that save_task and cached_summary take. The second test also puts a
// scripted model server behind the window, set up before the window starts.
constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль задач";

// The words «смету до пятницы» in the body are repeated as the task's quote and in the model's
// fact, and the subject is what the waits look for in the reader, so a change here has to be
// carried through both tests.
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

    // The letter is built with a bare id, but the lookup takes it in angle brackets. The type is
    // asserted first so that any other answer ends the test with its dump instead of failing in
    // the conversion.
    const auto found = peers.invoke("message_by_mid", "{mid: '<estimate-1@kordant-mail.test>'}");
    ASSERT_TRUE(found.is_number_integer()) << found.dump();
    const auto letter_id = found.get<std::int64_t>();
    // The command answers with the new task's number, which the selectors below are built from.
    // `source` is null: the letter is named by messageId alone.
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
    // Asked of the back end, not read from the page, after the card has shown up under «Сделано».
    // The size is asserted before tasks[0] is read, because an empty answer has no such element.
    const auto tasks = peers.invoke("tasks", "{accounts: null}");
    ASSERT_EQ(tasks.size(), 1u) << tasks.dump();
    EXPECT_EQ(tasks[0]["status"], "done");
    EXPECT_EQ(tasks[0]["messageId"].get<std::int64_t>(), letter_id);

    page.click(page.wait_for(done + " button[aria-label='Открыть письмо']"));
    page.wait_for(".reader h2", "Смета на ремонт");
    // Checked without waiting, since the reader's heading has already been found by then.
    EXPECT_FALSE(page.find("section.tasks").has_value());
}

TEST(TasksWindow, ReadingModeShowsTheBriefWhoseReplyAnswersTheLetter) {
    test::TempDir temp;
    // The same authority is given to the model here and, as PEM, to the window's start below.
    // Locals are destroyed in reverse order, so the window goes before the model, and the
    // temporary folder goes last.
    const test::TestCa ca(temp.path(), "Model CA", "model-ca");
    std::unique_ptr<test::WindowModel> model;
    // The pointer lets the model be built inside the try and used after it. A runtime_error from
    // its constructor skips the test with that reason.
    try {
        model = std::make_unique<test::WindowModel>(ca);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
    }
    // The summary is streamed; the facts come as one answer.
    model->server.script_with("POST /v1/chat/completions", [](const test::FakeRequest& request) {
        // The two requests are told apart by the raw text of the body, with no space after the
        // colon; a request without that exact text gets the facts.
        if (request.body.find("\"stream\":true") == std::string::npos)
            return test::openai_answer(R"([{"kind": "ждут от вас", "value": "смета до пятницы", "about": "ответить Игорю", "who": "Игорь Белов", "quote": "смету до пятницы", "letters": [1]}])");
        // The chunks join into «Игорь просит смету до пятницы.», the sentence the page is expected
        // to show below.
        return test::event_stream({test::openai_chunk({{"content", "Игорь просит "}}), test::openai_chunk({{"content", "смету до пятницы."}}),
                                   test::kOpenAiDone});
    });
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword, {kLetter}, ca.ca_pem()), "");
    auto& page = peers.window->page();
    peers.connect(kLogin, kPassword, 1);
    page.wait_for(".reader h2", "Смета на ремонт");
    page.click(page.wait_for(".reader header button", "Режим чтения"));
    const std::string brief = "aside[aria-label='Разбор переписки']";
    page.wait_for(brief + " h3", "Разбор переписки");
    // The summary is written and kept under the conversation's letters.
    page.wait_for(brief + " .markdown", "Игорь просит смету до пятницы.");
    page.wait_for(brief + " .fact.tone-ask", "смета до пятницы");
    const auto id = peers.invoke("message_by_mid", "{mid: '<estimate-1@kordant-mail.test>'}");
    // Text on the page does not prove that it is stored yet, so the command is polled until its
    // answer is no longer null.
    ASSERT_TRUE(page.wait_until([&] {
        return !peers.invoke("cached_summary", "{messageIds: [" + std::to_string(id.get<std::int64_t>()) + "]}").is_null();
    }));
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("TasksWindow") / "brief.png");

    page.click(page.wait_for(brief + " button", "Ответить"));
    // The comma makes this a selector list: a reply dialog under either of the two labels is
    // accepted.
    page.wait_for("[role='dialog'][aria-label='Ответ'], [role='dialog'][aria-label='Режим письма · Ответ']");
}

}  // namespace
}  // namespace vrk
