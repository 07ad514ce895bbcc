// The assistant panel in the real window against Dovecot, with the provider fake as the
// model: a request answered with a task card adds nothing until the card is confirmed;
// then the task stands in «Задачи», made by the assistant.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/llm_replies.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"
#include "tests/window/window_model.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль помощника";
constexpr const char* kTask = "Позвонить Белову про смету";

TEST(AssistantWindow, ATaskCardConfirmedStandsInTheTasks) {
    test::TempDir temp;
    test::TestCa ca(temp.path(), "Model CA", "model-ca");
    test::WindowModel model(ca);
    // Every model request gets the assistant's final answer at once: no tool is run.
    model.server.script_with("POST /v1/chat/completions", [](const test::FakeRequest&) {
        return test::openai_answer(std::string(R"({"final": "Поставлю задачу — подтвердите.", "cards": [{"type": "task", "title": ")") +
                                   kTask + R"(", "due": "2030-03-15", "kind": "todo", "who": ""}]})");
    });
    test::MailboxWindow peers;
    const auto letter = test::letter_of({.message_id = "smeta-1@remont.test", .subject = "Смета на ремонт",
                                         .body = "Добрый день.\r\n\r\nПозвоните, обсудим смету.",
                                         .from = "Игорь Белов <belov@remont.test>"});
    ASSERT_EQ(peers.start(kLogin, kPassword, {letter}, ca.ca_pem()), "");
    peers.connect(kLogin, kPassword, 1);
    auto& page = peers.window->page();
    page.wait_for(".reader h2", "Смета на ремонт");

    page.click(page.wait_for("nav[aria-label='Разделы'] button[title^='ИИ-помощник']"));
    page.type(page.wait_for("[aria-label='ИИ-помощник'] textarea"), "Поставь задачу позвонить Белову");
    page.click(page.wait_for("[aria-label='ИИ-помощник'] button[type='submit']", "Спросить"));
    page.wait_for("[aria-label='ИИ-помощник'] .answer", "Поставлю задачу — подтвердите.");
    page.wait_for("[aria-label='ИИ-помощник'] .card", kTask);
    EXPECT_EQ(peers.invoke("tasks", "{}").size(), 0u) << "nothing before the card is confirmed";

    page.click(page.wait_for("[aria-label='ИИ-помощник'] .card button", "В задачи"));
    page.wait_for("[aria-label='ИИ-помощник'] .card .outcome", "Добавлено в задачи");
    page.screenshot(test::test_output_folder("AssistantWindow") / "task-card.png");
    const auto tasks = peers.invoke("tasks", "{}");
    ASSERT_EQ(tasks.size(), 1u) << tasks.dump();
    EXPECT_EQ(tasks[0]["source"], "assistant");
    EXPECT_FALSE(tasks[0]["due"].is_null());

    page.click(page.wait_for("[aria-label='ИИ-помощник'] button[aria-label='Закрыть']"));
    page.click(page.wait_for("nav[aria-label='Разделы'] button[aria-label='Задачи']"));
    page.wait_for("section[aria-label='Задачи'] .title", kTask);
}

}  // namespace
}  // namespace vrk
