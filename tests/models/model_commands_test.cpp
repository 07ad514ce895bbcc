// The model commands through the command table, against the scripted provider
// fake where a model answers: the provider list in the vault (ids, default,
// masked keys, concurrent saves), summaries, clearing model results, the
// model alert, the settings commands, questions about a letter, thread facts
// and the gateway probes.
#include <gtest/gtest.h>

#include <thread>

#include "app/commands/command_list.hpp"
#include "app/letters/letter_files.hpp"
#include "app/models/compare_models.hpp"
#include "app/models/provider_keys.hpp"
#include "app/models/thread_facts.hpp"
#include "app/secrets/gateway_list.hpp"
#include "app/secrets/vault.hpp"
#include "core/time/unix_time.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/letters/source_cache.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/models/model_app_bed.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;
// Method and path form the key under which the fake both scripts its answers and records requests.
// It matches because the entries below use a base URL ending in "/v1".
constexpr const char* kChat = "POST /v1/chat/completions";
constexpr const char* kBox = "custom:me@mail.ru";
// Long enough for a mask that shows the last four characters, hence the "••••1234" expected below.
constexpr const char* kSecret = "sk-very-secret-key-1234";

struct ModelCommands : ModelAppBed {
    ModelCommands() : ModelAppBed(kBox, "Пётр Иванов") {}

    // The id also serves as the uid and is added to the date, so a letter with a higher id is the
    // later one. The row starts without attachments; tests that need them update it afterwards.
    void letter(int id, const std::string& from_name, const std::string& subject, const std::string& body) {
        auto conn = state->store().lock();
        auto done = conn->execute(
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, cc_addrs, "
            "subject, date, snippet, body_text, attachments, seen) VALUES (?1, ?2, 1, ?1, ?3, ?4, 'anna@corp.ru', "
            "'me@mail.ru', '', ?5, ?6, '', ?7, '[]', 0)",
            {id, kBox, "<m" + std::to_string(id) + "@corp.ru>", from_name, subject, 1'700'000'000 + id, body});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
    // An empty id asks save_provider to make one. The "masked" flag stays false even when the key
    // passed in is a mask, so the command has to recognise the mask from the key itself.
    json entry(const std::string& id, const std::string& key, const std::string& model = "gpt-fake") {
        return {{"id", id},
                {"name", "Мой"},
                {"config", {{"kind", "open_ai_compatible"}, {"base_url", bed.fake.origin() + "/v1"}, {"api_key", key},
                            {"model", model}, {"masked", false}}}};
    }
    std::vector<std::pair<std::string, std::string>> events_named(std::string_view name) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : app.shell().events())
            if (e.first == name) out.push_back(e);
        return out;
    }
    // Reads the vault directly, because the provider commands answer with masked keys and could
    // not show whether the real one survived.
    gateway::Providers stored() {
        auto list = secrets::load_gateways(vault);
        EXPECT_TRUE(list.ok());
        return list.ok() ? *list : gateway::Providers{};
    }
    // The newest chat request the fake received, or a null JSON when none was sent.
    json last_chat_body() {
        auto requests = bed.fake.requests_to(kChat);
        return requests.empty() ? json() : json::parse(requests.back().body);
    }
};

TEST_F(ModelCommands, ProviderListIdsDefaultsAndKeysThatNeverLeaveInClear) {
    EXPECT_EQ(call("providers"), json::parse(R"({"items":[],"defaultId":null})"));

    // The generated id is "p" followed by the current time in milliseconds, so the clock readings
    // on both sides of the call bound its number.
    const auto before = time::unix_ms_now();
    auto first = call("save_provider", {{"entry", entry("", kSecret)}});
    const auto after = time::unix_ms_now();
    ASSERT_TRUE(first.is_object()) << first;
    const std::string id = first["items"][0]["id"];
    ASSERT_TRUE(id.starts_with("p")) << id;
    EXPECT_GE(std::stoll(id.substr(1)), before);
    EXPECT_LE(std::stoll(id.substr(1)), after);
    // The first provider saved becomes the default without being asked for.
    EXPECT_EQ(first["defaultId"], id);
    EXPECT_EQ(first["items"][0]["config"]["api_key"], "••••1234");
    // Saving also installs the default provider's gateway in the running state, so later commands
    // use it without a restart.
    EXPECT_EQ(state->models().gateway().get().gateway->label(), "gpt-fake · " + bed.fake.origin() + "/v1");

    // A masked or empty key coming back keeps the stored one; a new one replaces it.
    for (const char* key : {"••••1234", ""}) {
        // The model changes while the key does not, which shows that the entry is updated in place
        // and only its key is carried over from the vault.
        auto saved = call("save_provider", {{"entry", entry(id, key, "gpt-other")}});
        EXPECT_EQ(saved["items"].size(), 1u);
        const auto list = stored();
        const auto& config = std::get<gateway::OpenAiCompatible>(list.items[0].config.api);
        EXPECT_EQ(config.api_key, kSecret) << key;
        EXPECT_EQ(config.model, "gpt-other");
    }

    call("save_provider", {{"entry", entry("p2", "short")}});
    call("save_provider", {{"entry", entry("p3", "another-long-secret-9876")}});
    const auto shown = call("providers").dump();
    // The whole answer is searched as text, so a key leaking through some other field would be
    // caught as well.
    for (const char* clear : {kSecret, "short", "another-long-secret-9876"})
        EXPECT_EQ(shown.find(clear), std::string::npos) << clear;
    EXPECT_NE(shown.find("••••9876"), std::string::npos);

    // An unknown id must fail before anything is written; the default is read back from the vault
    // to prove it.
    EXPECT_EQ(call("set_default_provider", {{"id", "p9"}}), "error: не найдено: p9");
    EXPECT_EQ(stored().default_id, id);

    // Removing the default hands the role to the first entry left, here "p2", so a list with
    // entries does not end up without a default.
    auto removed = call("remove_provider", {{"id", id}});
    EXPECT_EQ(removed["defaultId"], "p2");
    EXPECT_EQ(removed["items"].size(), 2u);
    call("remove_provider", {{"id", "p2"}});
    call("remove_provider", {{"id", "p3"}});
    EXPECT_EQ(stored().items.size(), 0u);
    EXPECT_EQ(stored().default_id, std::nullopt);
    // With the list empty, the installed gateway has to go back to the placeholder labelled
    // "echo"; otherwise the removed provider would go on answering.
    EXPECT_EQ(state->models().gateway().get().gateway->label(), "echo");
}

TEST_F(ModelCommands, ConcurrentSavesKeepEveryEntry) {
    // The eight saves are started before the first is waited for, so they can overlap. A save
    // reads the list, adds its entry and writes the list back; without serialising these steps,
    // two saves could start from the same list and one entry would be lost.
    std::vector<std::shared_ptr<AnswerSlot>> slots;
    for (int i = 0; i < 8; ++i)
        slots.push_back(app.call("save_provider", {{"entry", entry("p" + std::to_string(100 + i), "k")}}));
    for (auto& slot : slots) EXPECT_TRUE(slot->wait().ok);
    EXPECT_EQ(stored().items.size(), 8u);
}

TEST_F(ModelCommands, SummariesAreKeyedByTheSetOfLetters) {
    // The ids are looked up in another order than they were saved in, so the cache key must not
    // depend on the order in which the page lists the letters.
    EXPECT_EQ(call("save_summary", {{"messageIds", {1, 2, 3}}, {"text", "Итог"}, {"model", "m"}}), nullptr);
    auto found = call("cached_summary", {{"messageIds", {3, 1, 2}}});
    EXPECT_EQ(found["text"], "Итог");
    EXPECT_EQ(found["model"], "m");
    EXPECT_TRUE(found["createdAt"].is_number_integer());

    // Order is ignored but repeats are not: {1,1,2} and {2,1,1} share a key, while {1,2} is a
    // different one and finds nothing.
    call("save_summary", {{"messageIds", {1, 1, 2}}, {"text", "с повтором"}, {"model", ""}});
    EXPECT_EQ(call("cached_summary", {{"messageIds", {1, 2}}}), nullptr);
    EXPECT_EQ(call("cached_summary", {{"messageIds", {2, 1, 1}}})["text"], "с повтором");
}

TEST_F(ModelCommands, ClearingModelResultsCountsFirstThenDeletesAndTellsThePage) {
    call("save_summary", {{"messageIds", {1}}, {"text", "a"}, {"model", "m"}});
    // Cached facts live among the settings under the "facts_ai:" prefix. Entries of both key
    // versions are counted, so results left under "v3" are cleared along with those under "v4".
    call("set_setting", {{"key", "facts_ai:v4:1"}, {"value", "[]"}});
    call("set_setting", {{"key", "facts_ai:v3:9"}, {"value", "[]"}});
    // A dry run only counts: the page gets no event and the rows stay, which is why the real run
    // after it can report the same numbers.
    const auto dry = call("clear_model_results", {{"dry", true}});
    EXPECT_EQ(dry, json::parse(R"({"summaries":1,"facts":2,"proposals":0,"analyzed":0})"));
    EXPECT_TRUE(app.shell().events().empty());
    EXPECT_EQ(call("clear_model_results", {{"dry", false}}), dry);
    // The order of the events is part of the check. The dry run and the settings calls before it
    // sent none, so both names come from the real deletion.
    std::vector<std::string> names;
    for (const auto& e : app.shell().events()) names.push_back(e.first);
    EXPECT_EQ(names, (std::vector<std::string>{"proposals-updated", "contacts-updated"}));
    EXPECT_EQ(call("clear_model_results", {{"dry", true}})["facts"], 0);
}

TEST_F(ModelCommands, SettingsAreStoredAsSent) {
    EXPECT_EQ(call("get_setting", {{"key", "никогда"}}), nullptr);
    for (const char* key : {"ключ с пробелом: и двоеточием", "proposals_auto"}) {
        // The second save must overwrite the first, and an empty value is stored as such: it reads
        // back as "", whereas a key never set reads as null.
        call("set_setting", {{"key", key}, {"value", "первое"}});
        call("set_setting", {{"key", key}, {"value", ""}});
        EXPECT_EQ(call("get_setting", {{"key", key}}), "") << key;
    }
    // A missing value is an argument error, not a request to clear the setting.
    EXPECT_EQ(call("set_setting", {{"key", "x"}}),
              "error: invalid args `value` for command `set_setting`: command set_setting missing required key value");
}

TEST_F(ModelCommands, AskSendsTheLetterAndTheQuestionAsThePromptGivesThem) {
    // The name and the body are empty on purpose, to show how the prompt looks when these parts
    // are absent.
    letter(7, "", "Счёт", "");
    // No model for the mailbox: the reason, and no request.
    EXPECT_EQ(call("ask", {{"messageId", 7}, {"question", "Сколько?"}}),
              "error: у личного ящика нет модели — подключите свою: Настройки → «Модели» → «Свои модели»");
    EXPECT_TRUE(bed.fake.requests().empty());
    // There is still no model at this point, so this error shows that the letter is looked up
    // before the model is chosen.
    EXPECT_EQ(call("ask", {{"messageId", 99}, {"question", "?"}}), "error: не найдено: письмо 99");

    call("save_provider", {{"entry", entry("", kSecret)}});
    bed.fake.script(kChat, {openai_answer("150 000 ₽")});
    auto answer = call("ask", {{"messageId", 7}, {"question", ""}});
    EXPECT_EQ(answer["text"], "150 000 ₽");
    const auto body = last_chat_body();
    EXPECT_EQ(body["max_tokens"], 700);
    EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.2f);
    EXPECT_EQ(body["messages"][0]["content"],
              "Ты — ассистент в почтовом клиенте. Отвечай по-русски, коротко и по делу, только на основе письма. "
              "Ссылайся на факты из письма.");
    // Empty parts are left as gaps instead of being dropped: two spaces where the name would
    // stand, four line breaks around the empty body, and nothing after "Вопрос: ".
    EXPECT_EQ(body["messages"][1]["content"], "Письмо от  <anna@corp.ru>, тема «Счёт».\n\n\n\nВопрос: ");
    EXPECT_TRUE(events_named("model-alert").empty()) << "a question neither raises nor clears the alert";
}

TEST_F(ModelCommands, ThreadFactsAskOnceCacheAndSalvageACutAnswer) {
    letter(5, "Анна", "Договор", "Пришлите подписанный договор до пятницы.");
    letter(6, "Анна", "Re: Договор", "Аванс 30% после подписания.");
    call("save_provider", {{"entry", entry("", kSecret)}});
    std::vector<models::PatternFact> hints;
    // Five more than the prompt admits, numbered so that the cut is visible: "39 ₽" is the
    // fortieth hint and "40 ₽" the first one left out.
    for (int i = 0; i < 45; ++i) hints.push_back({"сумма", std::to_string(i) + " ₽", "аванс", {1, 2}});
    // Replaces the search through the stored letters, so the hints do not depend on the texts
    // above. It ignores the ids and answers with its own copy of the list.
    state->models().use_pattern_facts([hints](shell::AppHandle, std::vector<std::int64_t>)
                                          -> boost::asio::awaitable<Result<std::vector<models::PatternFact>>> {
        co_return hints;
    });

    // Cut inside its third object: the first two are kept.
    const std::string cut =
        "```json\n[{\"kind\":\"ждут от вас\",\"value\":\"подписать договор\",\"about\":\"до пятницы\",\"letters\":[1]},"
        "{\"kind\":\"деньги\",\"value\":\"аванс 30% {после}\",\"quote\":\"Аванс \\\"30%\\\"\",\"letters\":[2]},"
        "{\"kind\":\"срок\",\"value\":\"пятн";
    // The answer opens with a code fence, and its second object has braces and escaped quotes
    // inside strings. Finding where an object ends therefore means tracking strings, not just
    // counting braces.
    bed.fake.script(kChat, {openai_answer(cut)});
    // Letter 99 does not exist and is passed over, but it remains part of the cache key, as the
    // lookup below shows.
    const json args = {{"messageIds", {6, 99, 5}}};
    auto facts = call("thread_facts_ai", args);
    ASSERT_TRUE(facts.is_array()) << facts;
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[1]["value"], "аванс 30% {после}");
    // A field the model left out becomes an empty string, so the page can rely on its presence.
    EXPECT_EQ(facts[0]["who"], "");

    const auto body = last_chat_body();
    EXPECT_EQ(body["max_tokens"], 2400);
    EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.1f);
    const std::string user = body["messages"][1]["content"];
    EXPECT_TRUE(user.starts_with("Значения, найденные в письмах без ИИ (подсказка, не список для вывода):\n- сумма: 0 ₽ — «аванс» [1,2]\n"));
    EXPECT_NE(user.find("- сумма: 39 ₽"), std::string::npos);
    EXPECT_EQ(user.find("- сумма: 40 ₽"), std::string::npos) << "at most 40 hints";
    EXPECT_NE(user.find("\n\nПереписка:\n\n"), std::string::npos);
    EXPECT_TRUE(std::string(body["messages"][0]["content"]).ends_with("Только то, что есть в переписке."));

    // The cache under the ids in the page's order answers without a request.
    auto cached = call("get_setting", {{"key", "facts_ai:v4:6,99,5"}});
    // The salvaged facts are what is cached, not the raw answer, so a later read needs no second
    // repair.
    EXPECT_EQ(json::parse(cached.get<std::string>()), facts);
    EXPECT_EQ(call("thread_facts_ai", args), facts);
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 1u);
    // The one real request announced that the model works. The cached answer says nothing about
    // the model and adds no event.
    EXPECT_EQ(events_named("model-alert").size(), 1u);
    EXPECT_EQ(events_named("model-alert")[0].second, R"({"kind":"ok"})");

    // Ten good facts and one blank give the first eight; refresh asks again.
    json ten = json::array();
    // The blank fact comes first, so it would take a place if it were counted before being
    // dropped. The eight results run from "пункт 0" to "пункт 7", which shows that filtering
    // precedes the limit.
    ten.push_back({{"value", "  "}});
    for (int i = 0; i < 10; ++i) ten.push_back({{"kind", "риск"}, {"value", "пункт " + std::to_string(i)}});
    // The list sits inside ordinary prose, so the parser has to find it instead of expecting the
    // answer to be pure JSON.
    bed.fake.script(kChat, {openai_answer("Вот список: " + ten.dump() + " — готово")});
    // The ids are the same as before and their result is cached; only the refresh flag makes a new
    // request happen.
    auto refreshed = call("thread_facts_ai", {{"messageIds", {6, 99, 5}}, {"refresh", true}});
    ASSERT_EQ(refreshed.size(), 8u);
    EXPECT_EQ(refreshed[0]["value"], "пункт 0");
    EXPECT_EQ(refreshed[7]["value"], "пункт 7");

    // Cut inside the first object, and no list at all.
    const struct {
        // The two failures are told apart: a list that began but holds no complete object was cut
        // off, while an answer without a list is in the wrong form altogether.
        std::string answer;
        std::string error;
    } bad[] = {{"[{\"kind\":\"срок\",\"value\":\"пят", "ответ оборвался до первого пункта"},
               {"Ничего важного.", "в ответе нет списка"}};
    for (const auto& c : bad) {
        bed.fake.script(kChat, {openai_answer(c.answer)});
        EXPECT_EQ(call("thread_facts_ai", {{"messageIds", {5}}, {"refresh", true}}),
                  "error: модель вернула ответ не в том формате: " + c.error);
    }
}

TEST_F(ModelCommands, ThreadFactsHintWithWhatTheStoredLettersStateOutright) {
    // The date below the "Original Message" line belongs to quoted history. If that part were
    // searched, it would show up as a second deadline in the hints.
    letter(5, "Анна", "Счёт", "Оплатите 150 000 руб. до 15.03.2031.\n\n-----Original Message-----\nот 01.01.2020");
    letter(6, "Анна", "Re: Счёт", "Напоминаю: 150000 ₽.");
    call("save_provider", {{"entry", entry("", kSecret)}});
    // An empty list is a valid answer meaning that there is nothing to report, unlike an answer
    // with no list in it.
    bed.fake.script(kChat, {openai_answer("[]")});
    // Numbers in the prompt count only the letters that load: 404 is skipped, so letter 5 becomes
    // [1] and letter 6 becomes [2].
    EXPECT_EQ(call("thread_facts_ai", {{"messageIds", {404, 5, 6}}}), json::array());
    const std::string user = last_chat_body()["messages"][1]["content"];
    // "150 000 руб." and "150000 ₽" are recognised as one sum. The hint keeps the spelling and
    // context of the first letter and lists both numbers, [1,2].
    EXPECT_TRUE(user.starts_with("Значения, найденные в письмах без ИИ (подсказка, не список для вывода):\n"
                                 "- срок: 15.03.2031 — «…Оплатите 150 000 руб. до 15.03.2031.…» [1]\n"
                                 "- сумма: 150 000 руб. — «…Оплатите 150 000 руб. до 15.03.2031.…» [1,2]\n\nПереписка:"))
        << user << "\nthe quoted history gives no hint";
}

// Without a model: the letters that load, numbered in the page's order, each
// searched with its attached files' texts behind it and without its quoted
// history; the files read are listed with their letter and length.
TEST_F(ModelCommands, ThreadFactsWithoutAModelReadTheAttachedFiles) {
    TempDir local;
    auto files = std::make_shared<letters::LetterFileServices>();
    // The folder is captured by reference, so commands using this service have to finish within
    // the test body. It must be the same folder the source cache is filled in below, or the
    // attachment would not be found.
    files->local_folder = [&local]() -> Result<std::filesystem::path> { return local.path(); };
    app.managed().manage(files);
    letter(5, "Анна", "Счёт", "Оплатите 150 000 руб. до 15.03.2031.\n\n-----Original Message-----\nтел. 8 800 555-35-35");
    letter(6, "Анна", "Re: Счёт", "Напоминаю: 150000 ₽. Контакты во вложении.");
    // The row has to be changed before letter_identity reads it, because the source is then kept
    // under the identity that call returns.
    exec("UPDATE messages SET attachments = '[{\"name\":\"контакты.txt\",\"size\":40,\"mime\":\"text/plain\"}]', "
         "message_id = 'm6@corp.ru' WHERE id = 6");
    // The encoded file name decodes to "контакты.txt", the name listed in the attachments column.
    // The body repeats the stored text, so the phone number can come only from the attached file.
    const std::string raw = "From: anna@corp.ru\r\nMessage-ID: <m6@corp.ru>\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                            "Напоминаю: 150000 ₽. Контакты во вложении.\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Disposition: attachment; filename*=utf-8''%D0%BA%D0%BE%D0%BD%D1%82%D0%B0%D0%BA%D1%82%D1%8B.txt\r\n\r\n"
                            "Бухгалтерия: +7 900 123-45-67\r\n--b--\r\n";
    auto where = mail::letter_identity(state->store(), 6);
    ASSERT_TRUE(where.ok());
    // Puts the source where the command looks for it, so the attachment can be read without a mail
    // server.
    ASSERT_TRUE(mail::SourceCache(local.path()).keep(*where, raw).ok());

    const auto answer = app.call_and_wait("thread_facts", {{"messageIds", {404, 5, 6}}});
    ASSERT_TRUE(answer.ok) << answer.json;
    // Checked on the raw text because parsing into json sorts the keys, which would hide the order
    // in which the fields were written.
    EXPECT_TRUE(answer.json.starts_with(R"({"facts":[{"kind":"срок","value":"15.03.2031","context":)")) << answer.json;
    const auto found = json::parse(answer.json);
    // The phone's context runs from the body into the file's text, because the two are searched as
    // one. The number after the "Original Message" line is missing from the list.
    EXPECT_EQ(found["facts"], json::parse(R"([
        {"kind":"срок","value":"15.03.2031","context":"…Оплатите 150 000 руб. до 15.03.2031.…","letters":[1]},
        {"kind":"сумма","value":"150 000 руб.","context":"…Оплатите 150 000 руб. до 15.03.2031.…","letters":[1,2]},
        {"kind":"телефон","value":"+7 900 123-45-67",
         "context":"…Напоминаю: 150000 ₽. Контакты во вложении. Бухгалтерия: +7 900 123-45-67…","letters":[2]}])"))
        << "the quoted history's phone is no fact";
    // Each item holds the letter's number, the file name and the text length. "Бухгалтерия: +7 900
    // 123-45-67" has 29 characters but takes 40 bytes in UTF-8.
    EXPECT_EQ(found["attachments"], json::parse(R"([[2,"контакты.txt",29]])")) << "characters, not bytes";

    // No ids, or only unknown ones, give empty lists and not an error.
    EXPECT_EQ(call("thread_facts", {{"messageIds", json::array()}}), json::parse(R"({"facts":[],"attachments":[]})"));
    EXPECT_EQ(call("thread_facts", {{"messageIds", {404}}}), json::parse(R"({"facts":[],"attachments":[]})"));
    // A missing list, a string in its place and a list of strings are all refused as arguments;
    // ids are not converted from text.
    for (const json& bad : {json::object(), json{{"messageIds", "5,6"}}, json{{"messageIds", {"5"}}}}) {
        const auto failed = call("thread_facts", bad);
        ASSERT_TRUE(failed.is_string()) << bad;
        EXPECT_TRUE(failed.get<std::string>().starts_with("error: invalid args `messageIds` for command `thread_facts`"))
            << failed;
    }
}

TEST_F(ModelCommands, APaymentRefusalRaisesTheAlertAndFailsWithTheProvidersText) {
    letter(5, "Анна", "Договор", "Текст");
    call("save_provider", {{"entry", entry("", kSecret)}});
    // The status is a plain 400, so the refusal can be told only by its wording, and the capitals
    // show that case is ignored.
    bed.fake.script(kChat, {openai_error(400, "Payment REQUIRED: top up your balance")});
    auto failed = call("thread_facts_ai", {{"messageIds", {5}}});
    ASSERT_TRUE(failed.is_string());
    auto alerts = events_named("model-alert");
    ASSERT_EQ(alerts.size(), 1u);
    auto alert = json::parse(alerts[0].second);
    EXPECT_EQ(alert["kind"], "payment");
    EXPECT_EQ(alert["text"], "у модели закончились средства или требуется оплата — пополните баланс у провайдера");
    EXPECT_EQ(alert["model"], "gpt-fake · " + bed.fake.origin() + "/v1");
    // The alert carries two texts: a fixed explanation for the user, and in "detail" the same
    // error the command failed with, so the provider's own message is not lost.
    EXPECT_EQ("error: " + alert["detail"].get<std::string>(), failed.get<std::string>());
}

TEST_F(ModelCommands, ProbesUseTheSettingsSentAndTheStoredKeyBehindAMask) {
    // Nothing has been saved yet, so the probe can work only from the settings sent with it.
    bed.fake.script(kChat, {openai_answer("готов")});
    auto config = entry("", kSecret)["config"];
    auto answer = call("test_gateway", {{"config", config}});
    EXPECT_EQ(answer["text"], "готов");
    auto body = last_chat_body();
    EXPECT_EQ(body["max_tokens"], 10);
    // A probe sends a single user message without a system prompt and allows ten tokens, which
    // keeps it small.
    EXPECT_EQ(body["messages"], json::parse(R"([{"content":"Ответь одним словом: готов?","role":"user"}])"));
    EXPECT_EQ(bed.fake.requests_to(kChat).back().header("authorization"), std::string("Bearer ") + kSecret);
    EXPECT_TRUE(stored().items.empty()) << "a probe stores nothing";

    call("save_provider", {{"entry", entry("", kSecret)}});
    // The probe sends no provider id, yet the mask has to be exchanged for the stored key; sending
    // the mask itself would make a working provider look broken.
    config["api_key"] = "••••1234";
    call("test_gateway", {{"config", config}});
    EXPECT_EQ(bed.fake.requests_to(kChat).back().header("authorization"), std::string("Bearer ") + kSecret);

    bed.fake.script("GET /v1/models", {model_list({"gpt-b", "Gpt-a", "gpt", "gpt-b"})});
    // Names are sorted by character code, so the capital in "Gpt-a" puts it first, and the
    // repeated "gpt-b" is kept twice.
    EXPECT_EQ(call("provider_models", {{"config", config}}), json::parse(R"(["Gpt-a","gpt","gpt-b","gpt-b"])"));

    // Nothing listens on this port, so the connection fails without leaving the machine. The key
    // is a plain one, so no stored key is involved.
    config["base_url"] = "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port()) + "/v1";
    config["api_key"] = "k";
    auto refused = call("test_gateway", {{"config", config}});
    ASSERT_TRUE(refused.is_string());
    EXPECT_TRUE(refused.get<std::string>().starts_with("error: сеть: ")) << refused;

    EXPECT_EQ(call("test_org_model"), "error: модели организации не подключены");
    // The probes with other settings have not replaced the installed gateway: the name is still
    // that of the saved provider.
    EXPECT_EQ(call("gateway_name"), "gpt-fake · " + bed.fake.origin() + "/v1");
}

TEST_F(ModelCommands, ModeSwitchesAreStoredAndAnnounced) {
    auto status = call("set_models_local", {{"local", true}});
    EXPECT_EQ(status["local"], true);
    // The source says which models the mailbox is meant to use, not that they exist: with no
    // provider saved it is still "own", and the note tells that none is connected.
    EXPECT_EQ(status["boxes"][0]["source"], "own");
    EXPECT_EQ(status["boxes"][0]["note"], "свои модели устройства — не подключены");
    EXPECT_TRUE(state->local_models());
    EXPECT_EQ(call("get_setting", {{"key", "models.local"}}), "1");
    // Off is stored as an empty value, not "0", so code reading the setting directly has to treat
    // empty as false.
    call("set_models_local", {{"local", false}});
    EXPECT_EQ(call("get_setting", {{"key", "models.local"}}), "");
    call("set_models_primary", {{"accountId", ""}});
    EXPECT_EQ(call("get_setting", {{"key", "models.primary"}}), "");
    // One event for each of the three switches, including the one that set an empty primary
    // account.
    EXPECT_EQ(events_named("models-changed").size(), 3u);
    EXPECT_EQ(call("models_mode")["needsOwn"], true);
}

TEST_F(ModelCommands, ModeRefreshAsksTheOrganisationServerOfEachSessionAndListsTheChecks) {
    const std::string work = "custom:ivan@corp.ru";
    EXPECT_TRUE(mail::insert_account(state->store(), work, mail::MailProvider::Custom, "ivan@corp.ru", "Работа", 2).ok());
    secrets::OrgSession session;
    session.account_id = work;
    session.email = "ivan@corp.ru";
    // The trailing slash must be removed before the path is appended. The request is expected at
    // "/v1/llm/info", and the check reports the server without the slash.
    session.service = bed.fake.origin() + "/";
    session.token = "token-1";
    session.access = "space";
    state->put_organisation(work, session);
    // A session without a token cannot be asked.
    session.account_id = kBox;
    session.token = "";
    state->put_organisation(kBox, session);
    bed.fake.script("POST /v1/llm/info", {json_reply(200, {{"available", true}, {"space", "Синий Лес"}})});

    // A missing flag, null and false all mean no refresh, so opening the mode page costs no
    // request.
    for (const json& args : {json::object(), json{{"refresh", nullptr}}, json{{"refresh", false}}})
        EXPECT_EQ(call("models_mode", args)["checks"], json::array()) << args;
    EXPECT_TRUE(bed.fake.requests().empty()) << "no refresh, no request";

    auto status = call("models_mode", {{"refresh", true}});
    // Two sessions exist but only one has a token. The other is neither asked nor listed among the
    // checks.
    EXPECT_EQ(bed.fake.requests_to("POST /v1/llm/info").size(), 1u);
    EXPECT_EQ(status["checks"], json::parse(R"([{"accountId":")" + work + R"(","email":"ivan@corp.ru","server":")" +
                                            bed.fake.origin() + R"(","status":"ok","note":"пространство «Синий Лес»"}])"));
    EXPECT_EQ(status["org"]["space"], "Синий Лес");
    // Index 1 is the work mailbox, added after the fixture's own. The refresh has put the
    // organisation's model in place for it.
    EXPECT_EQ(status["boxes"][1]["source"], "org");

    // The server gone: the mailbox's check says so; the earlier models keep serving.
    bed.fake.script("POST /v1/llm/info", {json_reply(500, {{"message", "упал"}})});
    // A failed refresh is reported as a check and does not fail the command. The entry from the
    // earlier success must survive, or a brief server outage would leave the mailbox without a
    // model.
    status = call("models_mode", {{"refresh", true}});
    EXPECT_EQ(status["checks"][0]["status"], "error");
    EXPECT_TRUE(std::string(status["checks"][0]["note"]).starts_with("сервер не ответил: ")) << status["checks"];
    EXPECT_EQ(status["boxes"][1]["source"], "org");
}

// The answer of a provider that plans: one meeting ahead and one already past.
const std::string kPlanAnswer =
    R"([{"kind":"meeting","title":"Встреча по смете","date":"2031-03-12","time":"15:00","with":"Анна","quote":"встретимся 12 марта 2031 в 15:00","letter":1},)"
    R"({"kind":"deadline","title":"Старый срок","date":"2020-01-10","time":null,"with":"","quote":"до 10 января 2020","letter":1}])";

TEST_F(ModelCommands, CompareModelsAsksEveryChosenProviderWithOnePromptPerTask) {
    letter(5, "Анна", "Смета", "Пётр, встретимся 12 марта 2031 в 15:00. Смету пришлите до 10 января 2020.");
    // The name is changed after the fixture set it, so the prompts below must read it from the
    // store at the time of the call.
    EXPECT_TRUE(mail::set_sender_name(state->store(), kBox, "Пётр Сидоров").ok());
    call("save_provider", {{"entry", entry("p1", kSecret, "gpt-fake")}});
    // This provider cannot be reached, which shows that one failure becomes a run with an error
    // and leaves the other runs intact.
    auto unreachable = entry("p2", "k");
    unreachable["name"] = "Недоступный";
    unreachable["config"]["base_url"] = "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port()) + "/v1";
    call("save_provider", {{"entry", unreachable}});
    call("save_provider", {{"entry", entry("p3", "k")}});
    // Counted after the saves, so that events they may have sent are not taken for the
    // comparison's.
    const auto events_before = app.shell().events().size();

    // An empty task behaves as a summary. Only a draft uses the instruction, and a blank one is
    // replaced by a default request; for the other tasks "не читается" must not reach the prompt.
    const struct {
        const char* task;
        const char* instruction;
        int max_tokens;
        float temperature;
        const char* system_opens;
        const char* user_holds;
    } cases[] = {
        {"summary", "не читается", 900, 0.1f, "Ты помогаешь пользователю Пётр Сидоров <me@mail.ru> ответить на письмо.",
         "Переписка:\n\n"},
        {"", "", 900, 0.1f, "Ты помогаешь пользователю Пётр Сидоров <me@mail.ru> ответить на письмо.", "Переписка:\n\n"},
        {"draft", "  ", 1200, 0.4f, "Ты пишешь письмо ОТ ИМЕНИ пользователя Пётр Сидоров <me@mail.ru>.",
         "Инструкция пользователя: ответь по существу последнего письма\n"},
        {"draft", "согласись", 1200, 0.4f, "Ты пишешь письмо ОТ ИМЕНИ пользователя Пётр Сидоров <me@mail.ru>.",
         "Инструкция пользователя: согласись\n"},
        {"plan", "не читается", 1200, 0.1f,
         "Ты помогаешь пользователю Пётр Сидоров <me@mail.ru> вести календарь и задачи по переписке.",
         "\n=== ЗАДАЧА ===\nСегодня "},
    };
    for (const auto& c : cases) {
        // The same planning answer is given for all tasks, so the empty items of a summary or
        // draft show that only a plan is parsed.
        bed.fake.script(kChat, {openai_answer(kPlanAnswer, "gpt-answered")});
        const auto runs = call("compare_models", {{"messageIds", {5, 404}},
                                                  {"task", c.task},
                                                  {"instruction", c.instruction},
                                                  {"providerIds", {"p2", "nope", "p1", "p1"}}});
        ASSERT_TRUE(runs.is_array()) << runs;
        // The stored order, one run each, the unknown id ignored.
        ASSERT_EQ(runs.size(), 2u) << c.task;
        EXPECT_EQ(runs[0]["providerId"], "p1");
        // The model name comes from the answer, not from the settings, which say "gpt-fake".
        EXPECT_EQ(runs[0]["model"], "gpt-answered");
        EXPECT_EQ(runs[0]["text"], kPlanAnswer);
        EXPECT_TRUE(runs[0]["error"].is_null());
        EXPECT_EQ(runs[1]["providerId"], "p2");
        EXPECT_EQ(runs[1]["name"], "Недоступный");
        EXPECT_EQ(runs[1]["model"], "");
        EXPECT_TRUE(std::string(runs[1]["error"]).starts_with("сеть: ")) << runs[1]["error"];
        // A run that failed reports no sent messages, though a prompt had been built for it.
        EXPECT_EQ(runs[1]["sent"], json::array());

        // Only "p1" reaches the fake, so the last request is its own even though two providers
        // were asked.
        const auto body = last_chat_body();
        EXPECT_EQ(body["max_tokens"], c.max_tokens) << c.task;
        EXPECT_FLOAT_EQ(body["temperature"].get<float>(), c.temperature) << c.task;
        const std::string system = body["messages"][0]["content"];
        const std::string user = body["messages"][1]["content"];
        EXPECT_NE(system.find(std::string("\n") + c.system_opens), std::string::npos) << c.task << "\n" << system;
        EXPECT_NE(user.find(c.user_holds), std::string::npos) << c.task << "\n" << user;
        EXPECT_EQ(user.find("не читается"), std::string::npos) << c.task;
        // The page is shown exactly the messages that went out, so the user can judge the answers
        // by the real prompt.
        EXPECT_EQ(runs[0]["sent"], body["messages"]) << c.task;
        if (std::string_view(c.task) == "plan") {
            const std::string today = models::comparison_today(time::unix_seconds_now());
            EXPECT_NE(system.find("Сегодня " + today + " (часовой пояс Москвы)."), std::string::npos) << system;
            ASSERT_EQ(runs[0]["items"].size(), 2u);
            EXPECT_EQ(runs[0]["items"][0]["kind"], "meeting");
            EXPECT_EQ(runs[0]["items"][0]["withWhom"], "Анна");
            EXPECT_TRUE(runs[0]["items"][0]["dropped"].is_null());
            // A past item stays in the list with the reason it would be dropped, so the models can
            // be compared on it too.
            EXPECT_EQ(runs[0]["items"][1]["dropped"], "дата уже прошла");
        } else {
            EXPECT_EQ(runs[0]["items"], json::array()) << c.task;
        }
    }
    // With no provider chosen, the result is an empty list and not an error.
    EXPECT_EQ(call("compare_models", {{"messageIds", json::array()}, {"task", "plan"}, {"instruction", ""},
                                      {"providerIds", json::array()}}),
              json::array());
    EXPECT_EQ(app.shell().events().size(), events_before) << "a comparison announces nothing";
}

// The compared answers read what the writer reads: the participants' dossier
// in front of the letters for every task, the attached files' texts behind
// them for a summary and a draft, and nothing attached for a plan.
TEST_F(ModelCommands, CompareModelsGivesTheParticipantsAndTheAttachedFiles) {
    TempDir local;
    auto files = std::make_shared<letters::LetterFileServices>();
    files->local_folder = [&local]() -> Result<std::filesystem::path> { return local.path(); };
    app.managed().manage(files);
    letter(6, "Анна", "Смета", "Смета во вложении.");
    exec("UPDATE messages SET attachments = '[{\"name\":\"smeta.txt\",\"size\":20,\"mime\":\"text/plain\"}]', message_id = 'm6@corp.ru' WHERE id = 6;"
         "INSERT INTO persons (id, name, category, fields, created_at, updated_at) VALUES "
         "(1, 'Анна Белова', 'подрядчик', '{}', 0, 0);"
         "INSERT INTO person_emails (email, person_id) VALUES ('anna@corp.ru', 1)");
    const std::string raw = "From: anna@corp.ru\r\nMessage-ID: <m6@corp.ru>\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                            "Смета во вложении.\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Disposition: attachment; filename=\"smeta.txt\"\r\n\r\nИтого 250 000\r\n--b--\r\n";
    auto where = mail::letter_identity(state->store(), 6);
    ASSERT_TRUE(where.ok());
    ASSERT_TRUE(mail::SourceCache(local.path()).keep(*where, raw).ok());
    call("save_provider", {{"entry", entry("p1", "k")}});

    for (const char* task : {"summary", "draft", "plan"}) {
        bed.fake.script(kChat, {openai_answer("[]", "gpt")});
        const auto runs = call("compare_models", {{"messageIds", {6}}, {"task", task}, {"instruction", ""},
                                                  {"providerIds", {"p1"}}});
        ASSERT_TRUE(runs.is_array()) << runs;
        const std::string user = last_chat_body()["messages"][1]["content"];
        // The dossier must come before the letter's text, so the model knows who is writing before
        // it reads the letter.
        const auto dossier = user.find("Участники переписки (из досье пользователя");
        ASSERT_NE(dossier, std::string::npos) << task << "\n" << user;
        EXPECT_LT(dossier, user.find("Смета во вложении.")) << task;
        // The heading carries the letter's number in the prompt, [1], not its id 6, and the file's
        // text follows directly.
        const bool attached = user.find("--- Вложение к письму [1]: smeta.txt ---\nИтого 250 000\n\n") != std::string::npos;
        EXPECT_EQ(attached, std::string_view(task) != "plan") << task << "\n" << user;
    }
}

TEST(ComparisonToday, MoscowDateWithTheEnglishWeekday) {
    // Moscow is three hours ahead of UTC, so 20:59:59 UTC is still 23:59:59 on the 15th and one
    // second later the date and the weekday both move on. Zero is 03:00 on the first day and gives
    // an ordinary date.
    const struct {
        std::int64_t unix_seconds;
        const char* text;
    } cases[] = {
        {1'797'336'000, "2026-12-15 (15.12.2026, Tuesday)"},  // 12:00 UTC
        {1'797'368'399, "2026-12-15 (15.12.2026, Tuesday)"},  // 20:59:59 UTC
        {1'797'368'400, "2026-12-16 (16.12.2026, Wednesday)"},  // 21:00 UTC is midnight in Moscow
        {0, "1970-01-01 (01.01.1970, Thursday)"},
    };
    for (const auto& c : cases) EXPECT_EQ(models::comparison_today(c.unix_seconds), c.text) << c.unix_seconds;
}

}  // namespace
}  // namespace vrk::test
