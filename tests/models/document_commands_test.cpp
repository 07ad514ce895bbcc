// The document commands through the command table: a .docx attached to a
// stored letter (its source kept locally, so no server is asked) or handed
// over as data, the scripted provider fake as the mailbox's model. An edit
// plan is tried against the paragraphs, written in as tracked changes, two
// versions are compared and rated, obligations are stored as proposals of the
// letter, and a document is saved or opened through the desktop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/letters/letter_files.hpp"
#include "core/documents/docx_paragraphs.hpp"
#include "core/documents/zip_archive.hpp"
#include "core/mail/letters/source_cache.hpp"
#include "core/text/base64.hpp"
#include "tests/models/model_app_bed.hpp"
#include "tests/support/document_files.hpp"
#include "tests/support/llm_replies.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
constexpr const char* kChat = "POST /v1/chat/completions";
constexpr const char* kBox = "custom:me@mail.ru";

// Paragraphs are numbered from 1 with empty ones counted, so the price is paragraph 3 and the
// delivery term paragraph 4. The empty second one is there to test that numbering.
const std::vector<std::string> kContract = {"Договор поставки", "", "Цена — 100 000 рублей.",
                                            "Поставка в течение 10 дней."};

std::string read_file(const fs::path& file) {
    // Binary mode keeps the bytes as they are, since the tests compare whole documents.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string decoded(const json& data) {
    auto bytes = text::base64_decode(data.get<std::string>());
    // Bad data turns into a readable marker, so a failed comparison says what went wrong.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(not base64)");
}

std::string document_xml(const std::string& docx) {
    auto zip = documents::ZipArchive::open(docx);
    if (!zip) return "(not a zip)";
    // Each way of failing yields its own text, which the searches in the tests then print.
    return zip->read("word/document.xml").value_or("(no document.xml)");
}

struct DocumentCommands : ModelAppBed {
    DocumentCommands() : ModelAppBed(kBox, "Пётр Иванов") {
        // The folders lie inside the temporary directory, so saving and opening leave the user's
        // real ones alone.
        files->local_folder = [this]() -> Result<fs::path> { return local.path() / "local"; };
        files->download_folder = [this]() -> Result<fs::path> {
            return local.path() / "Downloads";
        };
        files->open_file = [this](const fs::path& file) { return desktop("open", file); };
        files->show_in_folder = [this](const fs::path& file) { return desktop("show", file); };
        // The services are handed over before the first command is called, with their folders and
        // desktop actions already replaced.
        app.managed().manage(files);
        // The provider is saved through the command itself and points at the fake server, so that
        // scripted replies answer the model requests. Its id "p1" is used again to remove it.
        call("save_provider", {{"entry",
                                {{"id", "p1"},
                                 {"name", "Мой"},
                                 {"config",
                                  {{"kind", "open_ai_compatible"},
                                   {"base_url", bed.fake.origin() + "/v1"},
                                   {"api_key", "k"},
                                   {"model", "gpt-fake"},
                                   {"masked", false}}}}}});
    }

    // Notes the action and the file instead of starting a program. The empty result lets the
    // command go on and return its path.
    std::optional<std::string> desktop(const char* what, const fs::path& file) {
        calls.emplace_back(what, file);
        return std::nullopt;
    }

    // A stored letter whose source carries the files (name, bytes), kept locally.
    void letter_with(int id, const std::vector<std::pair<std::string, std::string>>& attached) {
        // The row's attachments column is an empty list; the files exist only in the source built
        // below, so a command has to read them from there.
        exec(
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, "
            "from_addr, to_addrs, "
            "cc_addrs, subject, date, snippet, body_text, attachments, seen) VALUES (" +
            std::to_string(id) + ", '" + kBox + "', 1, " + std::to_string(id) + ", 'd" +
            std::to_string(id) +
            "@corp.ru', 'Анна', 'anna@corp.ru', 'me@mail.ru', '', 'Договор', " +
            std::to_string(kLetterDate) + ", '', 'Направляю договор на согласование.', '[]', 0)");
        // The Message-ID matches the one in the row. One text part comes first, then one part for
        // each file. An index in the tests counts the files alone, so index 0 is the first file
        // and not the text.
        std::string raw =
            "From: anna@corp.ru\r\nMessage-ID: <d" + std::to_string(id) +
            "@corp.ru>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
            "boundary=\"b\"\r\n\r\n"
            "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nНаправляю договор.\r\n";
        for (const auto& [name, bytes] : attached)
            raw +=
                "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
                "base64\r\n"
                "Content-Disposition: attachment; filename=\"" +
                name + "\"\r\n\r\n" + text::base64_encode(bytes) + "\r\n";
        raw += "--b--\r\n";
        // The identity is read back from the store, so the row has to be inserted before this.
        auto where = mail::letter_identity(state->store(), id);
        // A failed ASSERT leaves only this helper and not the calling test.
        ASSERT_TRUE(where.ok()) << where.error().text();
        // This is the folder that local_folder returns; a source kept elsewhere would not be found
        // by the commands.
        ASSERT_TRUE(mail::SourceCache(local.path() / "local").keep(*where, raw).ok());
    }

    // The other way to name a document: its bytes travel in the call, with no letter behind them.
    static json inline_doc(const std::string& name, const std::string& bytes) {
        return {{"name", name}, {"data", text::base64_encode(bytes)}};
    }
    json user_prompt() {
        // Takes the latest request and its second message, which is the user's; the first is the
        // system prompt. Without a request the result is a null value.
        auto requests = bed.fake.requests_to(kChat);
        return requests.empty() ? json()
                                : json::parse(requests.back().body)["messages"][1]["content"];
    }
    std::size_t events_named(std::string_view name) {
        // Counts from the start of the test, so later checks expect running totals.
        std::size_t n = 0;
        for (const auto& e : app.shell().events()) n += e.first == name;
        return n;
    }

    // Also the date a stored duty gets when its own cannot be read.
    static constexpr std::int64_t kLetterDate = 1'900'000'000;
    TempDir local;
    std::shared_ptr<letters::LetterFileServices> files =
        std::make_shared<letters::LetterFileServices>();
    std::vector<std::pair<std::string, fs::path>> calls;
};

TEST_F(DocumentCommands, APlanIsTriedAgainstEveryParagraphAndWrittenInAsTrackedChanges) {
    letter_with(5, {{"Договор.docx", docx_with_paragraphs(kContract)}});
    const json src = {{"messageId", 5}, {"index", 0}};
    // The JSON sits between ordinary words and has to be picked out of them. The fragment for
    // paragraph 3 differs from the text in case and should still match. "30 дней" is not in
    // paragraph 4, which says 10, and there is no paragraph 40.
    bed.fake.script(
        kChat, {openai_answer(R"(Вот план: {"summary": "Цена поднята.", "missing": ["реквизиты"],
        "edits": [{"p": 3, "find": "100 000 РУБЛЕЙ", "replace": "120 000 рублей", "why": "по письму Анны"},
                  {"p": 4, "find": "30 дней", "replace": "20 дней"}, {"p": 40, "find": "x", "replace": "y"}],
        "inserts": [{"after": 3, "text": "Цена включает НДС."}], "remove": [{"p": 2}]} — готово)")});

    const json planned =
        call("doc_edit_plan", {{"src", src}, {"instruction", "  поднять цену до 120 000  "}});
    ASSERT_TRUE(planned.is_object()) << planned;
    EXPECT_EQ(planned["name"], "Договор.docx");
    EXPECT_EQ(planned["summary"], "Цена поднята.");
    EXPECT_EQ(planned["missing"], json::parse(R"(["реквизиты"])"));
    EXPECT_EQ(planned["cut"], false);
    // The model wrote "inserts", while the returned plan says "insert"; the plan is passed back to
    // doc_edit_apply in this form.
    ASSERT_TRUE(planned["plan"].contains("insert")) << planned["plan"];
    // The items come sorted by paragraph, with the edit before the insertion at 3, and not in the
    // order the model gave. Three cannot be carried out: paragraph 2 is empty, the fragment for 4
    // is not found, and 40 does not exist.
    const struct {
        const char* kind;
        int p;
        bool ok;
    } items[] = {{"remove", 2, false},
                 {"edit", 3, true},
                 {"insert", 3, true},
                 {"edit", 4, false},
                 {"edit", 40, false}};
    // Stops here on a wrong count, because the loop below indexes the items.
    ASSERT_EQ(planned["items"].size(), std::size(items)) << planned["items"];
    for (std::size_t i = 0; i < std::size(items); ++i) {
        EXPECT_EQ(planned["items"][i]["kind"], items[i].kind) << i;
        EXPECT_EQ(planned["items"][i]["p"], items[i].p) << i;
        EXPECT_EQ(planned["items"][i]["ok"], items[i].ok) << i;
    }
    EXPECT_EQ(planned["items"][1]["para"], "Цена — 100 000 рублей.");
    // There is no paragraph 40 to quote, so its text is empty.
    EXPECT_EQ(planned["items"][4]["para"], "");

    const std::string user = user_prompt();
    // The empty paragraph 2 is left out but keeps its number, so [3] follows [1] and the model's
    // numbers still point at the right paragraphs. The blanks around the instruction are gone.
    EXPECT_TRUE(user.starts_with(
        "Просьба пользователя: поднять цену до 120 000\n\nДокумент «Договор.docx»:\n"
        "[1] Договор поставки\n[3] Цена — 100 000 рублей.\n"))
        << user;
    EXPECT_NE(user.find("Переписка, в которой пришёл документ:"), std::string::npos) << user;
    EXPECT_EQ(events_named("model-alert"), 1u) << "the successful request takes the alert back";

    // The whole plan is sent, with the items that failed the trial still in it, so that applying
    // has to skip them by itself.
    const json applied = call("doc_edit_apply", {{"src", src}, {"plan", planned["plan"]}});
    ASSERT_TRUE(applied.is_object()) << applied;
    EXPECT_EQ(applied["file"]["name"], "Договор (правки).docx");
    EXPECT_EQ(applied["done"], 2) << "the edit of paragraph 3 and the insertion";
    // Each refused edit is explained in words. The removal of the empty paragraph 2 is neither
    // counted as done nor listed here.
    EXPECT_EQ(applied["skipped"],
              json::parse(R"(["[4] не нашёлся фрагмент «30 дней»", "абзаца 40 нет"])"));
    const std::string edited = decoded(applied["file"]["data"]);
    // The size is that of the decoded file, not of its longer Base64 text.
    EXPECT_EQ(applied["file"]["size"], edited.size());
    const std::string xml = document_xml(edited);
    EXPECT_NE(xml.find("<w:ins "), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:del "), std::string::npos) << xml;
    // This is the author when the settings hold no name for the user.
    EXPECT_NE(xml.find("w:author=\"Ворна Кордант\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("120 000 рублей"), std::string::npos) << xml;
    EXPECT_TRUE(documents::docx_paragraphs(edited).ok()) << "the copy reopens";
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 1u) << "applying asks no model";

    // A long document goes to the model by its beginning, in whole paragraphs.
    std::string long_text;
    // Makes one paragraph of 60,000 letters. It does not fit and is not split, so only
    // "Вступление" reaches the model and `cut` becomes true.
    for (int i = 0; i < 30'000; ++i) long_text += "ая";
    // An empty object is a valid answer: the missing fields come back as an empty summary and
    // empty lists.
    bed.fake.script(kChat, {openai_answer("{}")});
    const json cut =
        call("doc_edit_plan",
             {{"src", inline_doc("Длинный.docx", docx_with_paragraphs({"Вступление", long_text}))},
              {"instruction", ""}});
    EXPECT_EQ(cut, json::parse(R"({"name":"Длинный.docx","summary":"","missing":[],
        "plan":{"edits":[],"insert":[],"remove":[]},"items":[],"cut":true})"));
    EXPECT_TRUE(user_prompt().get<std::string>().starts_with(
        "Просьба пользователя: \n\nДокумент «Длинный.docx» (длинный — дано начало):\n[1] "
        "Вступление\n\n\n"))
        << user_prompt();

    // Once the user has a name, the changes carry it.
    exec("INSERT INTO settings (key, value) VALUES ('owner_names', 'Пётр Иванов')");
    // The same plan gives another author now, so the name is looked up when the plan is applied
    // and is not part of the plan.
    const json named = call("doc_edit_apply", {{"src", src}, {"plan", planned["plan"]}});
    EXPECT_NE(document_xml(decoded(named["file"]["data"])).find("w:author=\"Пётр Иванов\""),
              std::string::npos);
}

TEST_F(DocumentCommands, VersionsAreComparedRatedAndTheRedlineComesBack) {
    letter_with(5, {{"Договор.docx", docx_with_paragraphs(kContract)}});
    auto changed = kContract;
    // Index 2 here is paragraph 3 in the results, which count from 1.
    changed[2] = "Цена — 500 000 рублей.";
    const json old_src = {{"messageId", 5}, {"index", 0}};
    const json new_src = inline_doc("Договор v2.docx", docx_with_paragraphs(changed));

    // A rating may be an object or a bare list of number, level and note. Two of these rate change
    // 0, and the later one is expected to win. The third names change 9, which does not exist, and
    // is dropped.
    bed.fake.script(kChat, {openai_answer(R"({"summary": "Цена выросла впятеро.", "items": [
        {"i": 0, "level": "внимание", "note": "сначала"}, [0, "важно", "цена выросла в 5 раз"], {"i": 9, "level": "мелочь"}]})")});
    const json compared = call("doc_compare", {{"old", old_src}, {"new", new_src}});
    ASSERT_TRUE(compared.is_object()) << compared;
    EXPECT_EQ(compared["oldName"], "Договор.docx");
    EXPECT_EQ(compared["newName"], "Договор v2.docx");
    EXPECT_EQ(compared["summary"], "Цена выросла впятеро.");
    ASSERT_EQ(compared["changes"].size(), 1u) << compared["changes"];
    // The level and note come from the list form; the earlier "внимание" with "сначала" has been
    // replaced.
    EXPECT_EQ(compared["changes"][0],
              json::parse(R"({"kind":"changed","p":3,"old":"Цена — 100 000 рублей.",
        "new":"Цена — 500 000 рублей.","level":"важно","note":"цена выросла в 5 раз"})"));
    // The redline is named after the old version, and its changes are signed with the name of the
    // new one without the extension.
    EXPECT_EQ(compared["redline"]["name"], "Договор (сравнение с новой версией).docx");
    const std::string redline = decoded(compared["redline"]["data"]);
    EXPECT_EQ(compared["redline"]["size"], redline.size());
    EXPECT_NE(document_xml(redline).find("w:author=\"Сверка: Договор v2\""), std::string::npos);
    const std::string user = user_prompt();
    // Changes are numbered from 0 in the prompt, and that number is the "i" the model answers
    // with. The paragraph number next to it counts from 1.
    EXPECT_TRUE(user.starts_with(
        "Старая версия: «Договор.docx», новая: «Договор v2.docx».\nОтличия:\n"
        "0. [п. 3] было: «Цена — 100 000 рублей.»\n   стало: «Цена — 500 000 рублей.»\n\n"))
        << user;
    EXPECT_NE(user.find("Переписка, в которой пришёл документ:"), std::string::npos)
        << "the old one's letter";

    // What the model says cannot be read, or the versions are the same: the
    // comparison still comes back, unrated.
    bed.fake.script(kChat, {openai_answer("Всё хорошо, правок нет.")});
    const json unrated = call("doc_compare", {{"old", old_src}, {"new", new_src}});
    // With no summary from the model, a plain count of the differences takes its place.
    EXPECT_EQ(unrated["summary"], "Отличий: 1.");
    EXPECT_EQ(unrated["changes"][0]["level"], "");
    // Taken before the comparison of equal texts, so that an extra request would show.
    const std::size_t asked = bed.fake.requests_to(kChat).size();
    // The file name differs but the paragraphs are the same; it is the text that is compared.
    const json same = call(
        "doc_compare", {{"old", old_src},
                        {"new", inline_doc("Договор v3.docx", docx_with_paragraphs(kContract))}});
    EXPECT_EQ(same["summary"], "Текст версий совпадает.");
    EXPECT_EQ(same["changes"], json::array());
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), asked) << "nothing to rate, no model asked";

    // A failed rating is said in the summary and raises the alert; with no
    // model at all the changes only stay unrated.
    bed.fake.script(kChat, {openai_error(400, "Payment REQUIRED: top up your balance")});
    // The status is a general 400, so the lack of funds has to be recognised from the words of the
    // error, whatever their case. The difference is still counted and the failure is added to the
    // summary.
    const json failed = call("doc_compare", {{"old", old_src}, {"new", new_src}});
    EXPECT_TRUE(failed["summary"].get<std::string>().starts_with(
        "Отличий: 1. Оценка модели не получилась: У модели закончились средства"))
        << failed["summary"];
    // The unreadable answer counts as a successful request, since the model did reply. The
    // comparison of equal versions asked nothing and so added no event.
    EXPECT_EQ(events_named("model-alert"), 3u) << "taken back twice, raised once";
    call("remove_provider", {{"id", "p1"}});
    const json modelless = call("doc_compare", {{"old", old_src}, {"new", new_src}});
    EXPECT_EQ(modelless["summary"], "Отличий: 1.");
    // The total has not moved: a missing model is not treated as a failure.
    EXPECT_EQ(events_named("model-alert"), 3u);
}

TEST_F(DocumentCommands, ObligationsAreStoredOnceAsProposalsOfTheLetter) {
    letter_with(5, {{"Договор.docx", docx_with_paragraphs(kContract)}});
    const json src = {{"messageId", 5}, {"index", 0}};
    // Each duty tests something else. The first has blanks around its title, the second a date
    // with dots and no "who" or quote, the third no date.
    const std::string answer = R"({"our_side": "ООО «Ромашка»", "duties": [
        {"kind": "promise_mine", "title": " Оплатить аванс ", "who": "ООО «Ромашка»", "date": "2031-03-15", "quote": "в течение 5 дней"},
        {"kind": "obligation", "title": "Поставить товар", "date": "15.03.2031"},
        {"kind": "promise_theirs", "title": "Передать акт", "who": "Поставщик"}]})";
    // Two replies, because the same document is asked about twice below.
    bed.fake.script(kChat, {openai_answer(answer), openai_answer(answer)});

    const json found = call("doc_obligations", {{"src", src}});
    ASSERT_TRUE(found.is_object()) << found;
    EXPECT_EQ(found["ourSide"], "ООО «Ромашка»");
    EXPECT_EQ(found["added"], 3);
    ASSERT_EQ(found["duties"].size(), 3u);
    // The caller gets the duty nearly as the model gave it: the kind stays "obligation", the date
    // keeps its dots, and missing fields become empty strings. Only the stored row is converted.
    EXPECT_EQ(
        found["duties"][1],
        json::parse(
            R"({"kind":"obligation","title":"Поставить товар","who":"","date":"15.03.2031","quote":""})"));
    // One event covers the three proposals together.
    EXPECT_EQ(events_named("proposals-updated"), 1u);

    // Each row is joined into one line, and ordering by id keeps the order in which the duties
    // were stored.
    auto rows = state->store().lock()->query_rows(
        "SELECT kind, title, quote, start, who, message_id FROM proposals ORDER BY id", {},
        [](const store::Row& r) {
            return r.text(0) + "|" + r.text(1) + "|" + r.text(2) + "|" +
                   std::to_string(r.integer(3)) + "|" + r.text(4) + "|" +
                   std::to_string(r.integer(5));
        });
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    // "2031-03-15" becomes 1931320800. "15.03.2031" is not read as a date, so that row takes the
    // letter's date, as does the duty without one. The kind "obligation" is stored as "deadline".
    // A quote is put in guillemets before the document's name; without one the name stands alone.
    EXPECT_EQ(*rows, (std::vector<std::string>{"promise_mine|Оплатить аванс|«в течение 5 дней» — "
                                               "из «Договор.docx»|1931320800|ООО «Ромашка»|5",
                                               "deadline|Поставить товар|из «Договор.docx»|" +
                                                   std::to_string(kLetterDate) + "||5",
                                               "promise_theirs|Передать акт|из «Договор.docx»|" +
                                                   std::to_string(kLetterDate) + "|Поставщик|5"}));

    EXPECT_EQ(call("proposals").size(), 3u) << "they show among the user's proposals";

    const json again = call("doc_obligations", {{"src", src}});
    // The second answer is the same, so the three duties are recognised as already stored.
    EXPECT_EQ(again["added"], 0);
    EXPECT_EQ(events_named("proposals-updated"), 1u) << "nothing new, nothing announced";

    // Past fifteen the model's list is cut; a document without a letter is
    // answered but stores nothing.
    json many = json::array();
    // Sixteen entries, one more than the limit. The titles run from 0 to 15, so a list cut at the
    // end finishes with "Пункт 14".
    for (int i = 0; i < 16; ++i)
        many.push_back({{"kind", "deadline"}, {"title", "Пункт " + std::to_string(i)}});
    bed.fake.script(kChat, {openai_answer(json{{"duties", many}}.dump())});
    // The document comes as data, so there is no letter for the proposals to belong to.
    const json inline_found = call(
        "doc_obligations", {{"src", inline_doc("Договор.docx", docx_with_paragraphs(kContract))}});
    ASSERT_EQ(inline_found["duties"].size(), 15u) << inline_found;
    EXPECT_EQ(inline_found["duties"][14]["title"], "Пункт 14");
    EXPECT_EQ(inline_found["ourSide"], "");
    EXPECT_EQ(inline_found["added"], 0);
    // The three from the letter remain the only ones.
    EXPECT_EQ(call("proposals").size(), 3u);
    const std::string system =
        json::parse(bed.fake.requests_to(kChat).back().body)["messages"][0]["content"];
    // The system prompt states the current date. Only its first digits are checked, as the rest
    // changes with the day of the run.
    EXPECT_NE(system.find("\nСегодня 20"), std::string::npos) << system;
}

TEST_F(DocumentCommands, RefusalsSayWhatIsWrongAndStoreNothing) {
    // The order matters: at(0) is the PDF, at(1) the good contract, at(2) the old format, at(3) a
    // document with blank paragraphs, and at(4) a zip that holds no document.
    letter_with(5, {{"смета.pdf", "%PDF-1.4"},
                    {"Договор.docx", docx_with_paragraphs(kContract)},
                    {"старый.doc", "DOC"},
                    {"пустой.docx", docx_with_paragraphs({"", "  "})},
                    {"архив.docx", zip_package({{"readme.txt", "нет"}})}});
    const auto at = [](int index) { return json{{"messageId", 5}, {"index", index}}; };
    // The cases share one letter and one instruction, so the source or the model's answer alone
    // decides the error.
    const struct {
        const char* name;
        json src;
        std::string answer;  // the model's, when it is asked
        std::string error;
    } cases[] = {
        {"no such letter",
         {{"messageId", 404}, {"index", 0}},
         "",
         "хранилище: Query returned no rows"},
        {"past the attachments", at(9), "", "не найдено: вложение"},
        {"not a word document", at(0), "", "править и сверять можно документы Word (.docx)"},
        {"the old format", at(2), "",
         "это старый формат Word (.doc) — откройте его в Word или МойОфис и сохраните как .docx, "
         "затем повторите"},
        {"no text", at(3), "",
         "в документе нет текста — возможно, это скан; правки здесь не получатся"},
        {"a zip without a document", at(4), "",
         "в файле нет текста документа (word/document.xml) — это не .docx"},
        {"nothing named", json::object(), "", "не найдено: документ"},
        {"a chat file",
         {{"chatAccount", kBox}, {"chatRoom", "!r"}, {"eventId", "$e"}},
         "",
         "документ из чата недоступен: чат не подключён"},
        {"a Telegram file",
         {{"tgChat", 7}, {"tgId", 8}},
         "",
         "документ из Telegram недоступен: Telegram не подключён на этом устройстве"},
        {"data that is no Base64",
         {{"name", "a.docx"}, {"data", "не base64"}},
         "",
         "файл не прочитался"},
        {"an answer without JSON", at(1), "Не могу помочь.",
         "Модель ответила не в том формате: в ответе нет JSON"},
        {"an answer cut short", at(1), "} и потом {\"edits\": [",
         "Модель ответила не в том формате: ответ оборван"},
    };
    for (const auto& c : cases) {
        // A reply is scripted only for the cases that get as far as the model; the others have to
        // be refused while the document is being found and read. The answer cut short begins with
        // a stray closing brace, which must not be taken for the end of the JSON that opens later.
        if (!c.answer.empty()) bed.fake.script(kChat, {openai_answer(c.answer)});
        // A refused command comes back as a string with "error: " in front, so the whole text can
        // be compared.
        EXPECT_EQ(call("doc_edit_plan", {{"src", c.src}, {"instruction", "убрать пени"}}),
                  "error: " + c.error)
            << c.name;
    }
    // The obligations read the answer by the same rule; a duty without a title spoils it.
    bed.fake.script(kChat, {openai_answer(R"({"duties": [{"kind": "deadline"}]})")});
    const json spoiled = call("doc_obligations", {{"src", at(1)}});
    ASSERT_TRUE(spoiled.is_string()) << spoiled;
    // Only the beginning is compared, as the message goes on after the name of the field.
    EXPECT_TRUE(spoiled.get<std::string>().starts_with(
        "error: Модель ответила не в том формате: missing field `title`"))
        << spoiled;
    // A plan that lacks what an edit needs is refused before anything is opened.
    const json unread =
        call("doc_edit_apply", {{"src", at(1)}, {"plan", {{"edits", {{{"find", "x"}}}}}}});
    // The error names the argument and the command: the plan fails while the arguments are read,
    // although its source at(1) is a good document.
    EXPECT_TRUE(unread.get<std::string>().starts_with(
        "error: invalid args `plan` for command `doc_edit_apply`"))
        << unread;
    // This covers the spoiled answer too: one duty without a title keeps the whole list from being
    // stored.
    EXPECT_EQ(events_named("proposals-updated"), 0u);
}

TEST_F(DocumentCommands, ADocumentIsSavedIntoDownloadsOrOpenedFromTheLocalFolder) {
    const std::string bytes = docx_with_paragraphs(kContract);
    const json data = text::base64_encode(bytes);
    // Saving returns the full path of the file as a string, which the later checks use to read it.
    const json saved =
        call("doc_output", {{"name", "Договор (правки).docx"}, {"data", data}, {"save", true}});
    EXPECT_EQ(saved, (local.path() / "Downloads" / "Договор (правки).docx").string());
    // Two things are tried in one call. The "../" is dropped, so the file stays in Downloads, and
    // the name is already taken there, so " (1)" goes in before the extension.
    const json again =
        call("doc_output", {{"name", "../Договор (правки).docx"}, {"data", data}, {"save", true}});
    EXPECT_EQ(again, (local.path() / "Downloads" / "Договор (правки) (1).docx").string())
        << "nothing replaced";
    // The renamed copy holds the full document.
    EXPECT_EQ(read_file(again.get<std::string>()), bytes);

    // Without saving, the file goes under "documents" in the local folder and not into Downloads,
    // and keeps its plain name.
    const json opened =
        call("doc_output", {{"name", "Договор.docx"}, {"data", data}, {"save", false}});
    EXPECT_EQ(opened, (local.path() / "local" / "documents" / "Договор.docx").string());
    EXPECT_EQ(read_file(opened.get<std::string>()), bytes);
    // Data that cannot be decoded is refused before the desktop is asked for anything; the list
    // below has no entry for x.docx.
    EXPECT_EQ(call("doc_output", {{"name", "x.docx"}, {"data", "%%%"}, {"save", true}}),
              "error: файл не прочитался");

    // Saving shows the file in its folder and opening starts it, once for each successful call and
    // in the order of the calls.
    EXPECT_EQ(calls,
              (std::vector<std::pair<std::string, fs::path>>{{"show", saved.get<std::string>()},
                                                             {"show", again.get<std::string>()},
                                                             {"open", opened.get<std::string>()}}));
}

}  // namespace
}  // namespace vrk::test
