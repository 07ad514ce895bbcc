// The assistant's answer as the front end receives it: the keys in their
// order, each card kind with its type first, and an absent letter id, due date
// or end time written as null.
#include <gtest/gtest.h>

#include "core/agent/agent_answer.hpp"
#include "core/json/writer.hpp"

namespace vrk::test {
namespace {

TEST(AgentAnswer, WritesKeysInOrderAndAbsentOptionalsAsNull) {
    agent::AgentAnswer answer;
    answer.answer = "Готово";
    answer.cards = {
        agent::EmailCard{"бухгалтерия", "Счёт", "Прошу оплатить", std::nullopt},
        agent::EmailCard{"a@b.ru", "Re: Смета", "Да", 42},
        agent::EventCard{"Созвон", "2026-03-02T10:00", std::nullopt, "Анна"},
        agent::TaskCard{"Отчёт", std::nullopt, "waiting", "Игорь"},
        agent::MessageCard{"telegram", "", "коллеге", "", "Буду в 10"},
    };
    answer.steps = {agent::AgentStepRecord{"search_mail", "ищу счёт", "нашлось писем: 3"}};
    answer.model = "gpt · claude";
    EXPECT_EQ(json::to_json_text(answer),
              "{\"answer\":\"Готово\",\"cards\":["
              "{\"type\":\"email\",\"to\":\"бухгалтерия\",\"subject\":\"Счёт\",\"body\":\"Прошу оплатить\","
              "\"reply_to\":null},"
              "{\"type\":\"email\",\"to\":\"a@b.ru\",\"subject\":\"Re: Смета\",\"body\":\"Да\",\"reply_to\":42},"
              "{\"type\":\"event\",\"title\":\"Созвон\",\"start\":\"2026-03-02T10:00\",\"end\":null,\"with\":\"Анна\"},"
              "{\"type\":\"task\",\"title\":\"Отчёт\",\"due\":null,\"kind\":\"waiting\",\"who\":\"Игорь\"},"
              "{\"type\":\"message\",\"source\":\"telegram\",\"chat\":\"\",\"to\":\"коллеге\",\"title\":\"\","
              "\"text\":\"Буду в 10\"}],"
              "\"steps\":[{\"tool\":\"search_mail\",\"why\":\"ищу счёт\",\"summary\":\"нашлось писем: 3\"}],"
              "\"messages\":[],\"model\":\"gpt · claude\"}");
}

}  // namespace
}  // namespace vrk::test
