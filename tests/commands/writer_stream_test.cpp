// The streaming writer through the command table against the scripted model
// provider: pieces reach the page as "ask-event" in order, the answer ends the
// call and clears the model alert; a refused payment raises the alert and
// fails the call with the provider's text; bad arguments and a mailbox without
// a model stop it before anything is sent. A question about letters streams
// the same way, with the conversation's earlier turns. The texts of attached
// files, read from the letters' kept sources, go into the summary, the draft
// and the question within their limits.
#include <gtest/gtest.h>

#include "app/commands/writer_commands.hpp"
#include "app/letters/letter_files.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/letters/source_cache.hpp"
#include "core/text/base64.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// The fake provider uses this method and path as its key both for scripting answers and for
// looking up the requests it got. It has to agree with the base_url set in the fixture, which ends
// in "/v1".
const std::string kChat = "POST /v1/chat/completions";

// Passed to TestApp while the fixture's members are being initialised, so the table is built
// before the constructor body hands over the state and the file services.
commands::CommandTable writer_table() {
    commands::CommandTable table;
    commands::register_writer_commands(table);
    return table;
}

// Joins the writer commands to a scripted provider, a mail store and a folder of kept sources. A
// test scripts the provider's answer first, makes the call and waits for it, then compares three
// things: the answer, the events the page got and the request body the provider recorded.
class WriterStream : public ::testing::Test {
protected:
    WriterStream() {
        state = std::make_shared<shell::AppState>(mail.handle());
        // The reader looks at has_provider each time it runs, so a test can take the model away
        // after the fixture is built. No model is told as a successful empty list, not as an
        // error.
        state->models().use_provider_reader([this]() -> Result<gateway::Providers> {
            gateway::Providers list;
            if (!has_provider) return list;
            gateway::OpenAiCompatible api{.base_url = bed.fake.origin() + "/v1", .api_key = "k", .model = "fake-model"};
            list.items = {gateway::ProviderEntry{"p1", "Свой", gateway::GatewayConfig{api, {}}}};
            list.default_id = "p1";
            return list;
        });
        app.managed().manage(state);
        // letter_with_files keeps its sources under this same folder. If the two paths differed,
        // the commands would find no source and no attachment text would reach a prompt.
        files->local_folder = [this]() -> Result<std::filesystem::path> { return local.path(); };
        app.managed().manage(files);
        letter = mail.add({.from_name = "Иван", .from_addr = "ivan@client.ru", .to = "a1@corp.ru", .body = "Пришлите договор."});
    }

    // Arguments for writer_stream with each key filled in, so a test changes or erases just the
    // one it is about. The letter is both the whole thread and the one being replied to; the empty
    // instruction leaves the wording to the task.
    json::Value args(std::string task) {
        return {{"requestId", "r1"}, {"messageIds", {letter}}, {"task", std::move(task)}, {"instruction", ""},
                {"selection", ""},   {"draft", ""},           {"replyTo", letter}};
    }
    // The answer's JSON, or "error: " and its text.
    std::string answer(const json::Value& call_args) {
        // A failure arrives as a JSON string, so it is parsed to drop the quotes and escapes. If
        // it is anything but a string, the raw JSON is kept, and a failed check then shows what
        // came. The "error: " prefix is 7 characters, which the payment test cuts off again.
        auto a = app.call_and_wait("writer_stream", call_args);
        if (a.ok) return a.json;
        auto text = json::parse_strict(a.json);
        return "error: " + (text.ok() && text->is_string() ? text->get<std::string>() : a.json);
    }
    // "name payload" of each event.
    std::vector<std::string> events() {
        // Keeps the order in which the shell got the events. The payload stays raw text, so
        // comparing it also fixes the order of its keys.
        std::vector<std::string> out;
        for (const auto& [name, payload] : app.shell().events()) out.push_back(name + " " + payload);
        return out;
    }

    // A letter whose kept source carries the files (name, text), listed in its
    // stored attachments as well.
    std::int64_t letter_with_files(const std::string& account, const std::vector<std::pair<std::string, std::string>>& parts) {
        const std::string message_id = "files-" + std::to_string(++letters_made) + "@example.org";
        // The JSON list is built by hand: a length above 1 means something already follows the
        // "[", so a comma is due, and the closing "]" is added when the letter is stored. Names go
        // in unescaped, so they must hold no quote or backslash. The size is 10 whatever the
        // text's length.
        std::string listed = "[";
        std::string raw = "From: ivan@client.ru\r\nTo: a1@corp.ru\r\nSubject: Files\r\nMessage-ID: <" + message_id +
                          ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nСм. файлы.\r\n";
        for (const auto& [name, text] : parts) {
            // Base64 carries the UTF-8 text as plain ASCII and has no "-" in its alphabet, so a
            // file's contents can never be taken for the "--b" boundary.
            raw += "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: attachment; filename=\"" +
                   name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + text::base64_encode(std::string_view(text)) +
                   "\r\n";
            listed += std::string(listed.size() > 1 ? "," : "") + R"({"name":")" + name + R"(","size":10,"mime":"text/plain"})";
        }
        raw += "--b--\r\n";
        const auto id = mail.add({.account = account, .from_name = "Иван", .from_addr = "ivan@client.ru",
                                  .body = "См. файлы.", .attachments = listed + "]", .message_id = message_id});
        // The row has to be stored first: the identity under which the source is kept is read back
        // from it.
        auto where = mail::letter_identity(*mail.handle(), id);
        EXPECT_TRUE(where.ok());
        EXPECT_TRUE(mail::SourceCache(local.path()).keep(*where, raw).ok());
        return id;
    }

    // The index counts from zero among the chat requests of the test, and at() throws if there
    // were fewer. Message 0 is the system text, so message 1 is the one with the letters in it.
    std::string sent_prompt(std::size_t request = 0) {
        const auto sent = json::Value::parse(bed.fake.requests_to(kChat).at(request).body);
        return sent["messages"][1]["content"].get<std::string>();
    }

    test::TempDir local;
    // Shared with the application: the constructor sets the folder callback on this object and
    // then hands over the same pointer.
    std::shared_ptr<letters::LetterFileServices> files = std::make_shared<letters::LetterFileServices>();
    int letters_made = 0;
    test::GatewayBed bed;
    test::MailStore mail;
    std::shared_ptr<shell::AppState> state;
    // Declared after the folder, the provider, the mail store and the state, so it is destroyed
    // before them and its commands never outlive what they use.
    test::TestApp app{writer_table()};
    bool has_provider = true;
    std::int64_t letter = 0;
};

// Four pieces go in, two of thinking and two of text, and each comes out as its own event,
// unmerged. Only the text pieces make up the answer, "Добрый " + "день"; the thinking stays out of
// it.
TEST_F(WriterStream, ThinkingThenTextThenTheAnswerAndTheAlertCleared) {
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"reasoning_content", "думаю"}}),
                                                test::openai_chunk({{"reasoning_content", "ещё"}}),
                                                test::openai_chunk({{"content", "Добрый "}}),
                                                test::openai_chunk({{"content", "день"}}), test::kOpenAiDone})});
    const auto answered = json::parse_strict(answer(args("draft")));
    ASSERT_TRUE(answered.ok());
    ASSERT_TRUE(answered->is_object()) << answered->dump();
    EXPECT_EQ((*answered)["text"], "Добрый день");
    EXPECT_EQ((*answered)["model"], "fake-model");
    EXPECT_EQ((*answered)["masked"], false);
    EXPECT_EQ((*answered)["sent"][0]["role"], "system");

    EXPECT_EQ(events(), (std::vector<std::string>{
                            R"(ask-event {"requestId":"r1","kind":"thinking","text":"думаю"})",
                            R"(ask-event {"requestId":"r1","kind":"thinking","text":"ещё"})",
                            R"(ask-event {"requestId":"r1","kind":"text","text":"Добрый "})",
                            R"(ask-event {"requestId":"r1","kind":"text","text":"день"})",
                            R"(model-alert {"kind":"ok"})",
                        }));

    // The draft request: the letter being answered is marked, with the task's
    // limit and temperature.
    const auto sent = json::Value::parse(bed.fake.requests_to(kChat).at(0).body);
    // These two values belong to the draft task. The temperature is compared as a float with
    // tolerance, since 0.4 has no exact binary form.
    EXPECT_EQ(sent["max_tokens"], 1200);
    EXPECT_FLOAT_EQ(sent["temperature"].get<float>(), 0.4f);
    // The call passed an empty instruction, so the one found here is the draft's own default. It
    // stands after the thread, under its own heading.
    EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find(
                  "Пришлите договор.\n\n\n\n=== ГЛАВНОЕ ===\nИнструкция пользователя: ответь по существу последнего письма"),
              std::string::npos);
    // The mark depends on replyTo, which args sets to the id of the only letter in the thread.
    EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find("← ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО"), std::string::npos);
}

TEST_F(WriterStream, TheParticipantsDossierGoesInFrontOfTheThread) {
    // The person is tied to the thread by the e-mail row alone, as the letter itself names just
    // "Иван". The category shows up in brackets, and the stored form "ты" turns into «ты» in the
    // prompt.
    mail.exec("INSERT INTO persons (id, name, category, fields, created_at, updated_at) VALUES "
              "(1, 'Иван Петров', 'клиент', '{\"форма\":\"ты\"}', 0, 0);"
              "INSERT INTO person_emails (email, person_id) VALUES ('ivan@client.ru', 1)");
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "Кратко"}}), test::kOpenAiDone})});
    ASSERT_FALSE(answer(args("summary")).starts_with("error: "));
    const auto sent = json::Value::parse(bed.fake.requests_to(kChat).at(0).body);
    const std::string prompt = sent["messages"][1]["content"].get<std::string>();
    const auto block = prompt.find("Участники переписки (из досье пользователя — учитывай при ответах и выводах):\n"
                                   "- Иван Петров (клиент): на «ты»\n\n");
    ASSERT_NE(block, std::string::npos) << prompt;
    // Finding the block is not enough: its offset must be smaller than that of the letter's text,
    // so the model reads who the people are before what they wrote.
    EXPECT_LT(block, prompt.find("Пришлите договор.")) << prompt;
}

TEST_F(WriterStream, ARefusedPaymentRaisesTheAlertAndFailsWithTheProvidersText) {
    bed.fake.script(kChat, {test::openai_error(402, "Payment Required: top up your balance")});
    const std::string failed = answer(args("summary"));
    ASSERT_TRUE(failed.starts_with("error: ")) << failed;
    EXPECT_NE(failed.find("402"), std::string::npos) << failed;

    const auto seen = app.shell().events();
    // The alert is the only event: a refused request streams no piece to the page.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "model-alert");
    const auto alert = json::Value::parse(seen[0].second);
    EXPECT_EQ(alert["kind"], "payment");
    // Cutting the 7 characters of "error: " leaves the bare text, so the alert and the failed call
    // must tell the user the same thing, word for word.
    EXPECT_EQ(alert["detail"], failed.substr(7));
}

TEST_F(WriterStream, NothingIsSentForBadArgumentsOrWithoutAModel) {
    // Task names are matched by case: "Plan" is refused although `plan` is among the expected
    // ones. Both argument checks run while the model is still there, so their refusals cannot come
    // from its absence.
    auto unknown_task = args("Plan");
    EXPECT_EQ(answer(unknown_task),
              "error: invalid args `task` for command `writer_stream`: unknown variant `Plan`, expected one of "
              "`summary`, `draft`, `rewrite`, `signature`, `plan`");
    auto without_id = args("draft");
    without_id.erase("requestId");
    EXPECT_TRUE(answer(without_id).starts_with("error: invalid args `requestId`"));

    // The provider reader sees this on its next run and returns an empty list.
    has_provider = false;
    EXPECT_TRUE(answer(args("draft")).starts_with("error: у личного ящика нет модели"));
    // This counts requests to any path, not just the chat one, and the empty event list shows that
    // none of the three refusals raised a model alert either.
    EXPECT_TRUE(bed.fake.requests().empty());
    EXPECT_TRUE(events().empty());
}

// The earlier turn is sent as real chat messages, not as text inside one prompt, and the letter
// travels only once, with the first question.
TEST_F(WriterStream, AQuestionStreamsItsAnswerWithTheEarlierTurnsAndABadTurnIsRefused) {
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"reasoning_content", "читаю"}}),
                                                test::openai_chunk({{"content", "До "}}),
                                                test::openai_chunk({{"content", "пятницы"}}), test::kOpenAiDone})});
    // The arrays are spelled out because a braced list of pairs that begin with a string would be
    // read as a JSON object, not as a list of turns.
    const json::Value question = {{"requestId", "q7"},
                                  {"messageId", letter},
                                  {"question", "а срок?"},
                                  {"messageIds", {letter}},
                                  {"history", json::Value::array({json::Value::array({"о чём письмо?", "Просят договор."})})}};
    auto a = app.call_and_wait("ask_stream", question);
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(json::Value::parse(a.json)["text"], "До пятницы");
    EXPECT_EQ(events(), (std::vector<std::string>{
                            R"(ask-event {"requestId":"q7","kind":"thinking","text":"читаю"})",
                            R"(ask-event {"requestId":"q7","kind":"text","text":"До "})",
                            R"(ask-event {"requestId":"q7","kind":"text","text":"пятницы"})",
                            R"(model-alert {"kind":"ok"})",
                        }));
    const auto sent = json::Value::parse(bed.fake.requests_to(kChat).at(0).body)["messages"];
    // Four messages: the system text, the letter with the earlier question, the earlier answer,
    // and the new question alone.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[1]["content"].get<std::string>().ends_with("Пришлите договор.\n\nВопрос: о чём письмо?"));
    EXPECT_EQ(sent[2]["content"], "Просят договор.");
    EXPECT_EQ(sent[3]["content"], "а срок?");

    // A turn is a pair of texts; anything else is refused before the model is asked.
    auto broken = question;
    // One text instead of two: a question without its answer is not a turn.
    broken["history"] = json::Value::array({json::Value::array({"только вопрос"})});
    const auto refused = app.call_and_wait("ask_stream", broken);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("invalid args `history`"), std::string::npos) << refused.json;
    auto missing = question;
    // With messageIds gone, messageId is what names the letter, and no row has this id, so the
    // call ends as not found.
    missing["messageId"] = 987654;
    missing.erase("messageIds");
    const auto none = app.call_and_wait("ask_stream", missing);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.json.find("не найдено: письмо"), std::string::npos) << none.json;
    // The one request is that of the first, good question; neither refused call reached the
    // provider.
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 1u);
}

// Blocks go in while the whole thread stays within 48,000 characters: the
// block that would pass it is left out with every later one, short or not.
TEST_F(WriterStream, AttachedFilesFollowTheThreadUpTo48000Characters) {
    // Four pages of 12,000 characters make 48,000 before a single heading or the letter itself is
    // counted, so the fourth cannot fit, while three take 36,000 and do.
    const std::string page(12'000, 'x');
    // Replacing the first character keeps each text at exactly 12,000 and still tells the files
    // apart. The last file would easily fit in the room left after the third, which is what makes
    // its absence telling.
    const auto id = letter_with_files("a1", {{"a.txt", "A" + page.substr(1)},
                                             {"b.txt", "B" + page.substr(1)},
                                             {"c.txt", "C" + page.substr(1)},
                                             {"d.txt", "D" + page.substr(1)},
                                             {"e.txt", "short"}});
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "Кратко"}}), test::kOpenAiDone})});
    auto call = args("summary");
    call["messageIds"] = {id};
    ASSERT_FALSE(answer(call).starts_with("error: "));
    const std::string prompt = sent_prompt();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_NE(prompt.find(std::string("--- Вложение к письму [1]: ") + name + " ---\n"), std::string::npos) << name;
    // The third file is there to its last character, followed by the blank line that ends a block:
    // a block goes in whole.
    EXPECT_NE(prompt.find("---\nC" + page.substr(1) + "\n\n"), std::string::npos);
    EXPECT_EQ(prompt.find("d.txt"), std::string::npos);
    EXPECT_EQ(prompt.find("e.txt"), std::string::npos);
}

// Only the last six letters with files are read (the first two here never
// are, though their sources are at hand), told in the letters' order; a demo
// mailbox's letter gives nothing and stops nothing.
TEST_F(WriterStream, TheLastSixLettersWithFilesAreReadInTheirOrder) {
    // Eight letters with one file each; the last six are letters 3 to 8.
    std::vector<std::int64_t> ids;
    for (int n = 1; n <= 8; ++n) ids.push_back(letter_with_files("a1", {{"f" + std::to_string(n) + ".txt", "письмо " + std::to_string(n)}}));
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "Черновик"}}), test::kOpenAiDone})});
    auto call = args("draft");
    call["messageIds"] = ids;
    ASSERT_FALSE(answer(call).starts_with("error: "));
    std::string prompt = sent_prompt();
    std::size_t last = 0;
    for (int n = 3; n <= 8; ++n) {
        // The number in the heading is the letter's place in the whole thread, so the first file
        // read is headed [3], not [1], and still points at the right letter.
        const std::string block = "--- Вложение к письму [" + std::to_string(n) + "]: f" + std::to_string(n) +
                                  ".txt ---\nписьмо " + std::to_string(n) + "\n\n";
        const auto at = prompt.find(block);
        ASSERT_NE(at, std::string::npos) << block;
        // Each block must start after the one before it. The search begins from offset 0, so the
        // first block may stand anywhere but at the very start.
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_EQ(prompt.find("f1.txt"), std::string::npos);
    EXPECT_EQ(prompt.find("f2.txt"), std::string::npos);

    mail.exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('demo', 'demo', 'demo@x.ru', 'demo', 0)");
    // The row lists x.txt, but no source is kept for this letter. The call must still succeed,
    // just without an attachment block.
    const auto demo = mail.add({.account = "demo", .body = "Демо", .attachments = R"([{"name":"x.txt","size":1,"mime":"text/plain"}])"});
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "Кратко"}}), test::kOpenAiDone})});
    call = args("summary");
    call["messageIds"] = {demo};
    ASSERT_FALSE(answer(call).starts_with("error: "));
    // Index 1 is this second call; index 0 is the draft above.
    EXPECT_EQ(sent_prompt(1).find("Вложение к письму"), std::string::npos);
}

// The question gets the texts under "Тексты вложений:" with the files it
// cannot read named, and the page hears of both before the answer streams.
TEST_F(WriterStream, AQuestionReadsTheFilesAndTellsThePageWhichOnes) {
    const auto first = letter_with_files("a1", {{"act.txt", "Акт на 100 рублей"}});
    // Rewrites the stored list after the source was kept: scan.tiff and logo.png are now listed
    // although the kept source holds act.txt alone.
    mail.exec("UPDATE messages SET attachments = '[{\"name\":\"act.txt\",\"size\":10,\"mime\":\"text/plain\"},"
              "{\"name\":\"scan.tiff\",\"size\":900000,\"mime\":\"image/tiff\"},"
              "{\"name\":\"logo.png\",\"size\":2000,\"mime\":\"image/png\"}]' WHERE id = " + std::to_string(first));
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "100"}}), test::kOpenAiDone})});
    // Without messageIds the question is about this one letter, which is why its file is headed
    // [1].
    const json::Value question = {{"requestId", "q1"}, {"messageId", first}, {"question", "какая сумма?"}};
    auto a = app.call_and_wait("ask_stream", question);
    ASSERT_TRUE(a.ok) << a.json;
    const auto seen = events();
    ASSERT_FALSE(seen.empty());
    // The length is in characters, not bytes: "Акт на 100 рублей" is 17 characters but 28 bytes in
    // UTF-8. The big scan is named as unread, while the small logo.png appears in neither list.
    EXPECT_EQ(seen.front(),
              R"(ask-files {"read":[{"chars":17,"cut":false,"name":"act.txt"}],"requestId":"q1","unread":["scan.tiff"]})");
    // For a question the prompt opens with the files, then names the unread one, and only then
    // comes the letter. The model is told that the scan's contents are unknown.
    EXPECT_TRUE(sent_prompt().starts_with(
        "Тексты вложений:\n\n--- Вложение к письму [1]: act.txt ---\nАкт на 100 рублей\n\n"
        "Вложения без текста (скан, картинка, архив — содержимое неизвестно): scan.tiff\n\nПисьмо от Иван"))
        << sent_prompt();
}

}  // namespace
