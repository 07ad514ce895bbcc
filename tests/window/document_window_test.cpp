// The document assistant in the real window: a letter in Dovecot carries a .docx, its
// attachment row opens the assistant, a ready instruction asks the mailbox's model (the
// provider fake) for a plan whose fitting changes are written into a copy as tracked
// changes, and the copy goes into a reply to the letter.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/document_files.hpp"
#include "tests/support/llm_replies.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/window/mailbox_window.hpp"
#include "tests/window/window_model.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль документов";
constexpr const char* kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
// The plan the model answers: a change found in paragraph 2, one that the document does not
// have, and a new paragraph after the last.
constexpr const char* kPlan =
    R"({"summary": "Срок оплаты по письму Кравец.", "edits": [)"
    R"({"p": 2, "find": "10 дней", "replace": "15 рабочих дней", "why": "по письму Марии Кравец"},)"
    R"({"p": 3, "find": "неустойка 5 %", "replace": "неустойка 1 %", "why": "так договорились"}],)"
    R"( "insert": [{"after": 3, "text": "Стороны вправе продлить срок.", "why": "по письму"}], "remove": [], "missing": []})";

TEST(DocumentWindow, PlannedEditsAreWrittenAsTrackedChangesAndRepliedWith) {
    test::TempDir temp;
    const test::TestCa ca(temp.path(), "Model CA", "model-ca");
    std::unique_ptr<test::WindowModel> model;
    try {
        model = std::make_unique<test::WindowModel>(ca);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
    }
    // Only the plan is the model's to answer here, to the request that carries the document's
    // text; anything else the window asks gets nothing.
    model->server.script_with("POST /v1/chat/completions", [](const test::FakeRequest& request) {
        if (request.body.find("Оплата в течение 10 дней") != std::string::npos) return test::openai_answer(kPlan);
        if (request.body.find("\"stream\":true") != std::string::npos) return test::event_stream({test::kOpenAiDone});
        return test::openai_answer("[]");
    });
    const auto contract = test::docx_with_paragraphs({"Договор дарения доли", "Оплата в течение 10 дней с даты подписания.", "Прочие условия."});
    test::MailboxWindow peers;
    ASSERT_EQ(peers.start(kLogin, kPassword,
                          {test::letter_of({.message_id = "contract-1@notarius.test", .subject = "Договор дарения",
                                            .body = "Анна, проект договора во вложении. Срок оплаты — 15 рабочих дней.",
                                            .from = "Мария Кравец <kravets@notarius.test>",
                                            .files = {{"Договор.DOCX", kDocx, contract}}})},
                          ca.ca_pem()),
              "");
    peers.connect(kLogin, kPassword, 1);
    auto& page = peers.window->page();
    page.wait_for(".reader h2", "Договор дарения");

    page.click(page.wait_for(".reader .files button[aria-label='Помощник по документу Договор.DOCX']"));
    const std::string dialog = "[role='dialog'][aria-label='Помощник по документу']";
    page.wait_for(dialog + " .tabs", "Правки");
    // The name is read from the page: the driver reads an ellipsised heading as empty.
    EXPECT_EQ(page.execute("return document.querySelector('[role=\"dialog\"] h2').textContent").get<std::string>(), "Договор.DOCX");
    page.click(page.wait_for(dialog + " .readies button", "Исправь опечатки и ошибки, смысл не меняй"));
    page.wait_for(dialog + " li", "фрагмент не найден в документе — не ляжет");
    const auto asked = model->server.requests_to("POST /v1/chat/completions");
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().body.find("Оплата в течение 10 дней"), std::string::npos) << asked.back().body;
    EXPECT_EQ(page.execute("return [...document.querySelectorAll('[role=\"dialog\"] li input[type=\"checkbox\"]')].map((b) => [b.checked, b.disabled])").dump(),
              "[[true,false],[false,true],[true,false]]");
    EXPECT_EQ(page.execute("return [...document.querySelectorAll('[role=\"dialog\"] li .tag')].map((t) => t.textContent)").dump(),
              R"(["замена п. 2","замена п. 3","новый абзац после п. 3"])");

    page.click(page.wait_for(dialog + " footer button", "Внести 2 исправлениями"));
    page.wait_for(dialog + " .done", "Готово: 2 правки исправлениями");
    EXPECT_FALSE(page.find(dialog + " [role='alert']").has_value()) << page.text(*page.find(dialog + " [role='alert']"));
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("DocumentWindow") / "applied.png");

    page.click(page.wait_for(dialog + " footer button", "Ответить с файлом"));
    EXPECT_TRUE(page.wait_gone(dialog));
    page.wait_for("[role='dialog'][aria-label='Ответ'], [role='dialog'][aria-label='Режим письма · Ответ']");
    // The written copy rides along, named after the document (read from the page: the name is clipped).
    const auto attached = [&] {
        return page.execute("return [...document.querySelectorAll('.attachments .file .name')].map((n) => n.textContent)").dump();
    };
    EXPECT_TRUE(page.wait_until([&] { return attached() == R"(["Договор (правки).DOCX"])"; })) << attached();
}

}  // namespace
}  // namespace vrk
