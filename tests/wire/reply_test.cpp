// The one encoding of command answers: compact, raw UTF-8, declared key order
// for records and sorted keys for what a command builds at run time.
#include <gtest/gtest.h>

#include <cmath>

#include "app/commands/reply.hpp"
#include "app/records/analyze_result.hpp"
#include "app/records/group_created.hpp"
#include "core/telegram/tg_message.hpp"

namespace {

using vrk::commands::encode_reply;
using vrk::json::Value;

// No value and no elements are told apart: an empty optional is `null`, an empty list `[]`. A
// filled optional is written as its bare value, with no wrapper.
TEST(Reply, EdgeShapes) {
    EXPECT_EQ(encode_reply(std::vector<std::string>{}), "[]");
    EXPECT_EQ(encode_reply(std::optional<std::string>{}), "null");
    EXPECT_EQ(encode_reply(std::optional<vrk::telegram::TgMessage>{}), "null");
    EXPECT_EQ(encode_reply(std::vector<Value>{}), "[]");
    EXPECT_EQ(encode_reply(std::optional<std::string>{"ok"}), R"("ok")");
}

TEST(Reply, TextsAreRawUtf8WithOnlyTheJsonMinimumEscaped) {
    const std::vector<std::string> texts = {"Подпись «Отдел продаж»\nвторая строка", "a/b\t\"c\"\\", std::string("\x01\x1f", 2)};
    // The slash and the Cyrillic letters stay as they are. Quote, backslash, newline and tab take
    // their short escapes, and the other control characters the four-digit form.
    EXPECT_EQ(encode_reply(texts), R"(["Подпись «Отдел продаж»\nвторая строка","a/b\t\"c\"\\","\u0001\u001f"])");
}

TEST(Reply, RunTimeObjectsHaveSortedKeysAtEveryDepth) {
    Value v = Value::object();
    v["b"] = 1;
    v["a"] = Value::object();
    // The object inside the array is given as y, x and must come out as x, y, which shows that
    // sorting reaches through arrays.
    v["a"]["z"] = Value::array({Value{{"y", true}, {"x", nullptr}}});
    v["a"]["m"] = -2.5;
    v["Б"] = "кириллица";
    // JSON has no NaN, so the number is written as null rather than failing the reply.
    v["B"] = std::nan("");
    // Keys sort by their bytes, not by alphabet: `B` comes before `a`, and the Cyrillic key after
    // all the Latin ones.
    EXPECT_EQ(encode_reply(v), R"({"B":null,"a":{"m":-2.5,"z":[{"x":null,"y":true}]},"b":1,"Б":"кириллица"})");
}

TEST(Reply, RecordsKeepDeclaredOrderAndSigns) {
    vrk::telegram::TgMessage m;
    m.chat_id = -100500;
    m.reply_to = -1;
    const std::string one = encode_reply(std::vector<vrk::telegram::TgMessage>{m});
    EXPECT_TRUE(one.starts_with(R"([{"chatId":-100500,"id":0,)")) << one;
    // The comma ends the number, so a value such as -10 would not match.
    EXPECT_NE(one.find(R"("replyTo":-1,)"), std::string::npos);

    EXPECT_EQ(encode_reply(vrk::records::GroupCreated{"acc-1", "!room:vorna", {"x@y.ru"}}),
              R"({"accountId":"acc-1","roomId":"!room:vorna","missing":["x@y.ru"]})");
    // A default-constructed result already says `running` is true.
    EXPECT_EQ(encode_reply(vrk::records::AnalyzeResult{}), R"({"added":0,"checked":0,"more":0,"running":true})");
}

}  // namespace
