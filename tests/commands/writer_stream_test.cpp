// The streaming writer through the command table against the scripted model
// provider: pieces reach the page as "ask-event" in order, the answer ends the
// call and clears the model alert; a refused payment raises the alert and
// fails the call with the provider's text; bad arguments and a mailbox without
// a model stop it before anything is sent. A question about letters streams
// the same way, with the conversation's earlier turns.
#include <gtest/gtest.h>

#include "app/commands/writer_commands.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/strict_parse.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/mail/mail_store_fixture.hpp"

using namespace vrk;

namespace {

const std::string kChat = "POST /v1/chat/completions";

commands::CommandTable writer_table() {
    commands::CommandTable table;
    commands::register_writer_commands(table);
    return table;
}

class WriterStream : public ::testing::Test {
protected:
    WriterStream() {
        state = std::make_shared<shell::AppState>(mail.handle());
        state->models().use_provider_reader([this]() -> Result<gateway::Providers> {
            gateway::Providers list;
            if (!has_provider) return list;
            gateway::OpenAiCompatible api{.base_url = bed.fake.origin() + "/v1", .api_key = "k", .model = "fake-model"};
            list.items = {gateway::ProviderEntry{"p1", "Свой", gateway::GatewayConfig{api, {}}}};
            list.default_id = "p1";
            return list;
        });
        app.managed().manage(state);
        letter = mail.add({.from_name = "Иван", .from_addr = "ivan@client.ru", .to = "a1@corp.ru", .body = "Пришлите договор."});
    }

    json::Value args(std::string task) {
        return {{"requestId", "r1"}, {"messageIds", {letter}}, {"task", std::move(task)}, {"instruction", ""},
                {"selection", ""},   {"draft", ""},           {"replyTo", letter}};
    }
    // The answer's JSON, or "error: " and its text.
    std::string answer(const json::Value& call_args) {
        auto a = app.call_and_wait("writer_stream", call_args);
        if (a.ok) return a.json;
        auto text = json::parse_strict(a.json);
        return "error: " + (text.ok() && text->is_string() ? text->get<std::string>() : a.json);
    }
    // "name payload" of each event.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& [name, payload] : app.shell().events()) out.push_back(name + " " + payload);
        return out;
    }

    test::GatewayBed bed;
    test::MailStore mail;
    std::shared_ptr<shell::AppState> state;
    test::TestApp app{writer_table()};
    bool has_provider = true;
    std::int64_t letter = 0;
};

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
    EXPECT_EQ(sent["max_tokens"], 1200);
    EXPECT_FLOAT_EQ(sent["temperature"].get<float>(), 0.4f);
    EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find(
                  "Пришлите договор.\n\n\n\n=== ГЛАВНОЕ ===\nИнструкция пользователя: ответь по существу последнего письма"),
              std::string::npos);
    EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find("← ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО"), std::string::npos);
}

TEST_F(WriterStream, ARefusedPaymentRaisesTheAlertAndFailsWithTheProvidersText) {
    bed.fake.script(kChat, {test::openai_error(402, "Payment Required: top up your balance")});
    const std::string failed = answer(args("summary"));
    ASSERT_TRUE(failed.starts_with("error: ")) << failed;
    EXPECT_NE(failed.find("402"), std::string::npos) << failed;

    const auto seen = app.shell().events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "model-alert");
    const auto alert = json::Value::parse(seen[0].second);
    EXPECT_EQ(alert["kind"], "payment");
    EXPECT_EQ(alert["detail"], failed.substr(7));
}

TEST_F(WriterStream, NothingIsSentForBadArgumentsOrWithoutAModel) {
    auto unknown_task = args("Plan");
    EXPECT_EQ(answer(unknown_task),
              "error: invalid args `task` for command `writer_stream`: unknown variant `Plan`, expected one of "
              "`summary`, `draft`, `rewrite`, `signature`, `plan`");
    auto without_id = args("draft");
    without_id.erase("requestId");
    EXPECT_TRUE(answer(without_id).starts_with("error: invalid args `requestId`"));

    has_provider = false;
    EXPECT_TRUE(answer(args("draft")).starts_with("error: у личного ящика нет модели"));
    EXPECT_TRUE(bed.fake.requests().empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(WriterStream, AQuestionStreamsItsAnswerWithTheEarlierTurnsAndABadTurnIsRefused) {
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"reasoning_content", "читаю"}}),
                                                test::openai_chunk({{"content", "До "}}),
                                                test::openai_chunk({{"content", "пятницы"}}), test::kOpenAiDone})});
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
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[1]["content"].get<std::string>().ends_with("Пришлите договор.\n\nВопрос: о чём письмо?"));
    EXPECT_EQ(sent[2]["content"], "Просят договор.");
    EXPECT_EQ(sent[3]["content"], "а срок?");

    // A turn is a pair of texts; anything else is refused before the model is asked.
    auto broken = question;
    broken["history"] = json::Value::array({json::Value::array({"только вопрос"})});
    const auto refused = app.call_and_wait("ask_stream", broken);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("invalid args `history`"), std::string::npos) << refused.json;
    auto missing = question;
    missing["messageId"] = 987654;
    missing.erase("messageIds");
    const auto none = app.call_and_wait("ask_stream", missing);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.json.find("не найдено: письмо"), std::string::npos) << none.json;
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 1u);
}

}  // namespace
