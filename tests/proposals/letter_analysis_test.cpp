// Analysing a stored letter's thread into proposals through the command table,
// with the model played by the scripted provider fake: the request the model
// gets, the items stored and kept out with their reasons, the reply request
// found without the model, a second run that adds nothing, a model failure
// that stores nothing, and the arguments the commands refuse.
#include <gtest/gtest.h>

#include "tests/proposals/analysis_bed.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;

struct LetterAnalysis : AnalysisBed {};

const char* kAnswer =
    R"(Вот что нашёл: [{"kind":"meeting","title":"Встреча с Анной по смете","date":"2030-03-25","time":"15:00",)"
    R"("with":"ANNA@Corp.ru, <Oleg@corp.ru>, Ирина","quote":"встречу 25 марта в 15:00","letter":1},)"
    R"({"kind":"deadline","title":"Отправить смету Олегу","date":"2030-03-28","time":null,"with":"Олег",)"
    R"("quote":"смету до 28 марта","letter":9},)"
    R"({"kind":"meeting","title":"Созвон в прошлом году","date":"2025-03-01","time":"10:00","with":"Анна",)"
    R"("quote":"созвон 1 марта 2025","letter":2}])";

// Asked about the older letter: the whole thread is read, the latest letter
// describes it, the asked one is marked; the items are stored under the
// letters they name (an unknown number under the asked letter), people by
// their contact names, the past item kept out with its reason, and the
// request of the latest letter becomes a reply proposal as well.
TEST_F(LetterAnalysis, ThreadBecomesProposalsWithAReport) {
    use_model();
    bed.fake.script(kChat, {openai_answer(kAnswer, "gpt-fake-1")});
    const auto answer = app.call_and_wait("analyze_message_report", {{"messageId", 5}});
    ASSERT_TRUE(answer.ok) << answer.json;
    const json report = json::parse(answer.json);
    EXPECT_EQ(report["added"], 3);
    EXPECT_EQ(report["letters"], 2);
    EXPECT_EQ(report["lastFrom"], "Анна Смирнова <anna@corp.ru>");
    EXPECT_EQ(report["signals"], json({"просьба: «пришлите»",
                                       "дата: 20.03.2030 в «Пётр, пришлите, пожалуйста, подписанный договор до 20 марта.»"}));
    EXPECT_EQ(report["wasAnalyzed"], false);
    EXPECT_EQ(report["model"], "gpt-fake-1");
    EXPECT_EQ(report["raw"], kAnswer);
    ASSERT_EQ(report["items"].size(), 3u);
    EXPECT_EQ(report["items"][0], json::parse(R"({"kind":"meeting","title":"Встреча с Анной по смете",
        "quote":"встречу 25 марта в 15:00","dated":true,"outcome":"добавлено","notes":[]})"));
    EXPECT_EQ(report["items"][1]["outcome"], "добавлено");
    EXPECT_EQ(report["items"][2]["outcome"], "отброшено: дата уже прошла");
    EXPECT_EQ(report["fallback"],
              "письмо от Анна: добавлено «вас просят» — «Пётр, пришлите, пожалуйста, подписанный договор до 20 марта.»\n"
              "письмо от Анна: обращено к вам, но просьбы или вопроса нет");
    // The page reads the keys in this order.
    std::size_t at = 0;
    for (const char* key : {"added", "letters", "lastFrom", "signals", "wasAnalyzed", "model", "raw", "items", "fallback"}) {
        const auto found = answer.json.find("\"" + std::string(key) + "\":", at);
        EXPECT_NE(found, std::string::npos) << key;
        at = found;
    }

    EXPECT_EQ(proposals(), (std::vector<std::string>{
                               "5|meeting|Встреча с Анной по смете|anna, Олег Лебедев, Ирина|1",
                               "5|promise_theirs|Отправить смету Олегу|Олег|1",
                               "6|request|Ответить Анна: Пётр, пришлите, подписанный договор до 20 марта — «Смета»|Анна "
                               "Смирнова|1",
                           }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed"), 1);
    EXPECT_EQ(count("SELECT message_id FROM analyzed"), 5);
    EXPECT_EQ(announced(), 1u);
    EXPECT_EQ(app.shell().events().front(), (std::pair<std::string, std::string>{"model-alert", R"({"kind":"ok"})"}));

    // What the model was asked: the plan task for the mailbox's user, today in Moscow.
    const json body = json::parse(bed.fake.requests_to(kChat).back().body);
    EXPECT_EQ(body["max_tokens"], 1200);
    EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.1f);
    const std::string system = body["messages"][0]["content"];
    EXPECT_NE(system.find("Ты помогаешь пользователю Пётр Иванов <me@mail.ru> вести календарь"), std::string::npos)
        << system;
    const std::string user = body["messages"][1]["content"];
    EXPECT_TRUE(user.starts_with("Переписка:\n\n")) << user;
    EXPECT_NE(user.find("Предлагаю встречу 25 марта в 15:00 по смете."), std::string::npos);

    // The same answer again adds nothing, each item told why; the count alone
    // is the other command's answer, announced all the same.
    EXPECT_EQ(call("analyze_message", {{"messageId", 6}}), 0);
    EXPECT_EQ(proposals().size(), 3u);
    EXPECT_EQ(announced(), 2u);
    const json again = call("analyze_message_report", {{"messageId", 6}});
    EXPECT_EQ(again["wasAnalyzed"], true);
    EXPECT_EQ(again["items"][0]["outcome"], "уже есть похожее предложение: «Встреча с Анной по смете» (ждёт решения)");
    EXPECT_TRUE(std::string(again["fallback"]).starts_with(
        "письмо от Анна: просьба «Пётр, пришлите, пожалуйста, подписанный договор до 20 марта.» не добавлена: уже есть "
        "похожее предложение: «Ответить Анна:"));
}

// An answer without a list still checks the latest letters and marks the letter.
TEST_F(LetterAnalysis, AnAnswerWithoutItems) {
    use_model();
    bed.fake.script(kChat, {openai_answer("Ничего не нашёл.")});
    const json report = call("analyze_message_report", {{"messageId", 6}});
    EXPECT_EQ(report["items"], json::array());
    EXPECT_EQ(report["raw"], "Ничего не нашёл.");
    EXPECT_EQ(report["added"], 1) << "the reply request";
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed WHERE message_id = 6"), 1);
}

TEST_F(LetterAnalysis, FailuresStoreNothing) {
    // No model for the mailbox yet.
    EXPECT_EQ(call("analyze_message", {{"messageId", 5}}),
              "error: у личного ящика нет модели — подключите свою: Настройки → «Модели» → «Свои модели»");

    use_model();
    EXPECT_EQ(call("analyze_message_report", {{"messageId", 99}}), "error: не найдено: письмо 99");

    bed.fake.script(kChat, {openai_error(500, "internal trouble")});
    const json failed = call("analyze_message_report", {{"messageId", 5}});
    EXPECT_EQ(failed,
              "error: Сервис модели временно не отвечает — сбой на стороне провайдера. Повторите через минуту (код 500)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM proposals"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed"), 0);
    EXPECT_EQ(announced(), 0u);

    for (const json& args : {json::object(), json{{"messageId", "5"}}, json{{"messageId", 5.5}}}) {
        const std::string refused = call("analyze_message", args);
        EXPECT_TRUE(refused.starts_with("error: invalid args `messageId` for command `analyze_message`")) << refused;
    }
}

}  // namespace
}  // namespace vrk::test
