// Writing in the real window against Dovecot and aiosmtpd: a reply to a synced letter
// goes out with the quote and the signature as the composer built them, its copy lands
// in Dovecot's Sent and the reply, read back from there, shows its picture; a letter
// closed mid-text in the writer reopens from the drafts with its text; a letter
// scheduled for later is listed and then sent by the program's own (shortened) tick. With the
// provider fake as the model, a draft asked for in the writer streams in piece by
// piece, is edited and sent, and a question asked under the letter in the reader
// streams its answer the same way, the model's reasoning folded apart.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/mail/parse/letter_parser.hpp"
#include "tests/support/llm_replies.hpp"
#include "tests/support/smtp_server.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"
#include "tests/window/window_model.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль отправки";
// A 16 × 16 violet square: the signature's picture, inline in its HTML.
constexpr const char* kPicture =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAGUlEQVR42mOokWogCTGMahjVMKphVMPw1QAAiN6gAUPd5JcAAAAASUVORK5CYII=";

class WritingWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { g_mime_init(); }

    void SetUp() override {
        smtp_ca = std::make_unique<test::TestCa>(temp.path(), "Sending CA", "sending-ca");
        const auto cert = smtp_ca->issue_server("smtp", {"127.0.0.1"});
        std::filesystem::create_directories(outbox);
        smtp = std::make_unique<test::SmtpServer>(cert, outbox, "tls", kLogin, kPassword);
    }

    // The provider fake as the user's one model, written where the program reads it before it starts.
    void use_model_fake() { model = std::make_unique<test::WindowModel>(*smtp_ca); }

    // The model fake streams `pieces` 150 ms apart, after a reasoning piece when one is
    // given, to the request whose body holds `marker`; any other request gets `other` at once.
    void stream_to(std::string marker, std::string other, std::vector<std::string> pieces, std::string reasoning = {}) {
        model->server.script_with("POST /v1/chat/completions", [=](const test::FakeRequest& request) {
            std::vector<std::string> chunks;
            if (request.body.find(marker) == std::string::npos) {
                chunks = {test::openai_chunk({{"content", other}}), test::kOpenAiDone};
                return test::event_stream(chunks);
            }
            if (!reasoning.empty()) chunks.push_back(test::openai_chunk({{"reasoning_content", reasoning}}));
            for (const auto& piece : pieces) chunks.push_back(test::openai_chunk({{"content", piece}}));
            chunks.push_back(test::kOpenAiDone);
            auto reply = test::event_stream(chunks);
            reply.gap = std::chrono::milliseconds(150);
            return reply;
        });
    }

    // The texts the page recorded in window.__shown on the way, repeats and empty ones left
    // out: at least `at_least` of them, each the beginning of the next (line ends aside).
    void expect_growing(std::size_t at_least) {
        std::vector<std::string> shown;
        for (const auto& t : page().execute("return window.__shown").get<std::vector<std::string>>())
            if (!t.empty() && (shown.empty() || shown.back() != t)) shown.push_back(t);
        ASSERT_GE(shown.size(), at_least);
        auto plain = [](std::string t) { std::erase(t, '\n'); return t; };
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_TRUE(plain(shown[i]).starts_with(plain(shown[i - 1]))) << shown[i - 1] << " → " << shown[i];
    }

    void start() {
        // The queue of letters sent later is looked at every second, not every 30.
        peers.window_args = {"--test-send-tick", "1"};
        const auto letter = test::letter_of({.message_id = "smeta-1@remont.test", .subject = "Смета на ремонт",
                                             .body = "Добрый день.\r\n\r\nСмета во вложении, посмотрите до пятницы.",
                                             .from = "Игорь Белов <belov@remont.test>"});
        ASSERT_EQ(peers.start(kLogin, kPassword, {letter}, smtp_ca->ca_pem()), "");
        test::create_folder(*peers.imap, kLogin, kPassword, "Sent");
        connect();
    }

    test::WebDriverSession& page() { return peers.window->page(); }

    json::Value invoke(const std::string& command, const std::string& args) { return peers.invoke(command, args); }

    void connect() { peers.connect(kLogin, kPassword, smtp->port()); }

    std::vector<json::Value> received(std::size_t count) {
        EXPECT_TRUE(page().wait_until([&] { return test::received_letters(outbox).size() >= count; }))
            << test::received_letters(outbox).size();
        return test::received_letters(outbox);
    }

    // The letter as the program's own parser reads it, its text with plain line ends.
    static mail::ParsedLetter parsed(const std::string& raw) {
        auto letter = mail::parse_letter(1, raw, false, 0, static_cast<std::int64_t>(raw.size()), true);
        EXPECT_TRUE(letter.ok());
        if (!letter.ok()) return {};
        for (auto at = letter->body_text.find("\r\n"); at != std::string::npos; at = letter->body_text.find("\r\n", at))
            letter->body_text.erase(at, 1);
        return *letter;
    }

    test::TempDir temp;
    std::filesystem::path outbox = temp.path() / "outbox";
    std::unique_ptr<test::TestCa> smtp_ca;
    std::unique_ptr<test::SmtpServer> smtp;
    std::unique_ptr<test::WindowModel> model;
    test::MailboxWindow peers;
};

TEST_F(WritingWindow, ReplyGoesOutWithQuoteAndSignatureIsFiledInSentAndDraftsAndSchedulingWork) {
    start();
    auto& page = this->page();
    const auto shots = test::test_output_folder("WritingWindow");
    invoke("save_signature", std::string("{signature: {id: 0, name: 'Основная', text: 'Анна Смирнова\\nОтдел закупок', isDefault: true, "
                                         "html: '<p><strong>Анна Смирнова</strong><br>Отдел закупок</p>"
                                         "<img src=\"data:image/png;base64,") + kPicture + "\" width=\"48\" height=\"48\" alt=\"знак\">'}}");

    // The synced letter opens by itself; the reply opens with the signature above the quote.
    page.wait_for(".reader h2", "Смета на ремонт");
    page.click(page.wait_for(".reader button[title='Ответить (R)']"));
    const auto text = page.wait_for("[role='dialog'][aria-label='Ответ'] textarea[aria-label='Текст письма']");
    ASSERT_TRUE(page.wait_until([&] { return page.property(text, "value").starts_with("\n\n-- \nАнна Смирнова"); }))
        << page.property(text, "value");
    // The text goes at the start, above the signature.
    page.execute("const t = document.querySelector(\"[aria-label='Ответ'] textarea\"); t.focus(); t.setSelectionRange(0, 0);"
                 "document.execCommand('insertText', false, 'Игорь, спасибо — смету посмотрю до пятницы.');");
    EXPECT_EQ(page.property(page.find("[aria-label='Ответ'] input[aria-label='Тема']").value(), "value"), "Re: Смета на ремонт");
    page.screenshot(shots / "reply.png");
    page.click(page.wait_for(".composer button.send"));
    page.wait_for(".toast", "Письмо отправлено");

    // What the SMTP server took: the reply threaded under the letter, the typed text, the
    // signature and the quote in the text part, the signature's picture in the HTML part.
    const auto letters = received(1);
    ASSERT_FALSE(letters.empty());
    EXPECT_EQ(letters[0]["to"].dump(), R"(["belov@remont.test"])");
    page.screenshot(shots / "after-send.png");
    auto raw = letters[0]["data"].get<std::string>();
    const auto reply = parsed(raw);
    EXPECT_EQ(reply.subject, "Re: Смета на ремонт");
    EXPECT_EQ(reply.refs, std::vector<std::string>{"smeta-1@remont.test"});
    EXPECT_TRUE(reply.body_text.starts_with("Игорь, спасибо — смету посмотрю до пятницы.\n\n-- \nАнна Смирнова\nОтдел закупок\n\n"))
        << reply.body_text;
    for (const char* quoted : {"Игорь Белов пишет:\n> Добрый день.\n", "\n> Смета во вложении, посмотрите до пятницы."})
        EXPECT_NE(reply.body_text.find(quoted), std::string::npos) << json::Value(reply.body_text).dump();
    ASSERT_TRUE(reply.body_html.has_value());
    EXPECT_NE(reply.body_html->find("<strong>Анна Смирнова</strong>"), std::string::npos) << *reply.body_html;
    EXPECT_NE(reply.body_html->find("data:image/png;base64,"), std::string::npos);

    // The copy in Sent comes after the program's short pause, once.
    ASSERT_TRUE(page.wait_until([&] { return test::folder_sources(*peers.imap, kLogin, kPassword, "Sent").size() == 1; }));
    const auto filed = parsed(test::folder_sources(*peers.imap, kLogin, kPassword, "Sent").front());
    EXPECT_EQ(filed.message_id, reply.message_id);

    // The reply read back from Sent, in its conversation, its signature's picture drawn.
    invoke("sync_account", "{accountId: " + invoke("accounts", "{}")[0]["id"].dump() + "}");
    page.execute("window.dispatchEvent(new CustomEvent('vrk-nav', {detail: 'sent'}))");
    page.wait_for(".reader .count", "2 письма в переписке");
    page.click(page.find_all(".reader [aria-label='Вид письма'] [role='radio']:last-child").back());
    ASSERT_TRUE(page.wait_until([&] {
        return page.execute("return [...document.querySelectorAll('.reader [data-letter-body]')].some((b) => {"
                            "const img = b.shadowRoot?.querySelector('img[alt=\"знак\"]');"
                            "return !!img && img.complete && img.naturalWidth === 16; })").get<bool>();
    }));
    page.screenshot(shots / "reply-in-sent.png");

    // A letter begun in the writer and closed mid-text is a draft that reopens with the text.
    page.execute("window.dispatchEvent(new Event('vrk-compose'))");
    page.click(page.wait_for("[aria-label='Новое письмо'] button", "Режим письма"));
    const auto editor = page.wait_for(".writer .letter-editor");
    page.type(page.wait_for(".writer input[aria-label='Тема']"), "График работ");
    page.click(editor);
    page.send_keys(editor, "Начнём в понедельник");
    page.click(page.wait_for(".writer header button", "Закрыть"));
    page.wait_for(".toast", "Черновик сохранён — он в «Черновиках»");
    page.execute("window.dispatchEvent(new CustomEvent('vrk-nav', {detail: 'drafts'}))");
    page.click(page.wait_for("[data-section='drafts'] button.open", "График работ"));
    page.wait_for(".writer .letter-editor", "Начнём в понедельник");
    EXPECT_EQ(page.property(page.wait_for(".writer input[aria-label='Тема']"), "value"), "График работ");
    page.screenshot(shots / "draft-reopened.png");

    // Scheduled for later: listed, then brought to now and sent by the program's tick.
    page.type(page.wait_for(".writer .address-field input"), "petr@partner.example,");
    page.click(page.wait_for(".writer button[aria-label='Отправить позже']"));
    page.click(page.wait_for("[aria-label='Когда отправить'] button.entry", "Через час"));
    page.click(page.wait_for(".writer button.send", "Запланировать"));
    page.wait_for(".toast", "Письмо уйдёт");
    page.execute("window.dispatchEvent(new CustomEvent('vrk-nav', {detail: 'scheduled'}))");
    page.wait_for("[data-section='scheduled']", "График работ");
    const auto queued = invoke("list_scheduled", "{}");
    ASSERT_EQ(queued.size(), 1u);
    invoke("reschedule", "{id: " + queued[0]["id"].dump() + ", sendAt: Math.floor(Date.now() / 1000) + 1}");
    const auto both = received(2);
    ASSERT_EQ(both.size(), 2u);
    const auto scheduled = parsed(both[1]["data"].get<std::string>());
    EXPECT_EQ(scheduled.subject, "График работ");
    EXPECT_TRUE(scheduled.body_text.starts_with("Начнём в понедельник")) << scheduled.body_text;
}

TEST_F(WritingWindow, ModelDraftStreamsIntoTheWriterIsEditedAndSent) {
    use_model_fake();
    const std::vector<std::string> pieces = {"Игорь, ", "добрый ", "день!\n\n", "Смету ", "получил, ", "посмотрю ", "до пятницы."};
    // The draft request carries the instruction; anything else the writer asks (the summary) gets a short text.
    stream_to("подтверди получение сметы", "Игорь прислал смету и ждёт ответа до пятницы.", pieces);
    start();
    auto& page = this->page();
    const auto shots = test::test_output_folder("WritingWindow");

    page.wait_for(".reader h2", "Смета на ремонт");
    page.click(page.wait_for(".reader button[title='Ответить (R)']"));
    page.click(page.wait_for("[aria-label='Ответ'] button", "Режим письма"));
    const auto editor = page.wait_for(".writer .letter-editor");
    page.wait_for(".writer [aria-label='Сводка переписки'] .summary", "ждёт ответа до пятницы");
    // Every text the editor shows on the way is kept, to see the draft grow piece by piece.
    page.execute("window.__shown = []; const e = document.querySelector('.writer .letter-editor');"
                 "new MutationObserver(() => window.__shown.push(e.innerText.trim())).observe(e, {subtree: true, childList: true, characterData: true});");
    page.type(page.wait_for(".writer textarea[aria-label='Что написать']"), "подтверди получение сметы");
    page.click(page.wait_for(".writer .instruction button", "Черновик"));
    const std::string whole = "Игорь, добрый день!\n\nСмету получил, посмотрю до пятницы.";
    ASSERT_TRUE(page.wait_until([&] { return page.execute("return document.querySelector('.writer .letter-editor').innerText.trim()").get<std::string>() == whole; }))
        << page.text(editor);
    page.wait_for(".writer .instruction button", "Черновик");
    // At least three growing texts before the whole one.
    expect_growing(4);
    page.screenshot(shots / "model-draft.png");

    // The user's own words at the end, then the letter goes.
    page.execute("const e = document.querySelector('.writer .letter-editor'); e.focus();"
                 "const r = document.createRange(); r.selectNodeContents(e); r.collapse(false);"
                 "const s = getSelection(); s.removeAllRanges(); s.addRange(r);"
                 "document.execCommand('insertText', false, ' Спасибо!');");
    page.click(page.wait_for(".writer button.send", "Отправить"));
    page.wait_for(".toast", "Письмо отправлено");
    const auto letters = received(1);
    ASSERT_EQ(letters.size(), 1u);
    const auto sent = parsed(letters[0]["data"].get<std::string>());
    EXPECT_EQ(sent.subject, "Re: Смета на ремонт");
    EXPECT_TRUE(sent.body_text.starts_with("Игорь, добрый день!\n\nСмету получил, посмотрю до пятницы. Спасибо!\n\n")) << sent.body_text;
    EXPECT_NE(sent.body_text.find("Игорь Белов пишет:\n> Добрый день."), std::string::npos) << sent.body_text;
    ASSERT_TRUE(sent.body_html.has_value());
    EXPECT_NE(sent.body_html->find("<p>Смету получил, посмотрю до пятницы. Спасибо!</p>"), std::string::npos) << *sent.body_html;
}

TEST_F(WritingWindow, AQuestionUnderTheLetterStreamsItsAnswerWithTheReasoningApart) {
    use_model_fake();
    const std::vector<std::string> pieces = {"Игорь ", "прислал ", "смету ", "и ждёт ", "ответа ", "до пятницы."};
    stream_to("Вопрос: О чём письмо и к какому сроку?", "-", pieces, "Смотрю, что просит Игорь.");
    start();
    auto& page = this->page();
    const auto shots = test::test_output_folder("WritingWindow");

    page.wait_for(".reader h2", "Смета на ремонт");
    const auto field = page.wait_for(".reader textarea#ask");
    page.execute("window.__shown = []; new MutationObserver(() => { const a = document.querySelector('.reader .assistant .answer');"
                 "if (a) window.__shown.push(a.innerText.trim()); }).observe(document.querySelector('.reader .assistant'),"
                 "{subtree: true, childList: true, characterData: true});");
    page.type(field, "О чём письмо и к какому сроку?");
    page.click(page.wait_for(".reader .assistant button[type='submit']", "Спросить"));
    const std::string whole = "Игорь прислал смету и ждёт ответа до пятницы.";
    page.wait_for(".reader .assistant header b", "Ответ модели");
    // The finished answer is still revealed a few characters per frame.
    page.wait_for(".reader .assistant .answer", whole);
    EXPECT_EQ(page.execute("return document.querySelector('.reader .assistant .answer').innerText.trim()").get<std::string>(), whole);
    EXPECT_EQ(page.execute("return document.querySelector('.reader .assistant .thoughts').textContent.includes('Смотрю, что просит Игорь.')")
                  .get<bool>(),
              true);
    expect_growing(3);
    page.screenshot(shots / "assistant-answer.png");
}

}  // namespace
}  // namespace vrk
