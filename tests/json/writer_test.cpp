// The compact writer behind stored JSON and every command reply.
#include <gtest/gtest.h>

#include "core/calendar/events_query.hpp"
#include "core/json/writer.hpp"

using namespace vrk;

namespace {

// The lone 0x80 and the lead byte 0xD0 with nothing after it each become one U+FFFD, the bytes EF
// BF BD, and the good text around them is kept. The strict parser then has to accept the result.
TEST(JsonWriter, MalformedUtf8NeverLeavesTheWriter) {
    // A stray continuation byte and a cut-off sequence from a broken letter.
    const std::string broken = std::string("Счёт") + "\x80" + "ok" + "\xD0";
    const std::string text = json::to_json_text(broken);
    EXPECT_EQ(text, "\"Счёт\xEF\xBF\xBDok\xEF\xBF\xBD\"");
    EXPECT_TRUE(json::parse_strict(text).ok());
}

TEST(JsonWriter, NumbersAndRunTimeValues) {
    struct Case {
        json::Value value;
        const char* text;
    };
    // A whole double keeps its ".0", so it does not turn into an integer when read back. JSON has
    // no infinity, hence null. Object keys come out sorted at both levels, whatever order they
    // were parsed in, and the slash is not escaped.
    const std::vector<Case> cases = {
        {json::Value(2.0), "2.0"},
        {json::Value(0.1), "0.1"},
        {json::Value(std::numeric_limits<double>::infinity()), "null"},
        {json::Value(-7), "-7"},
        {json::Value::parse(R"({"b":1,"a":{"d":[true,null],"c":"/"}})"), R"({"a":{"c":"/","d":[true,null]},"b":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::to_json_text(c.value), c.text);
}

// The event must appear as a nested object, not as a quoted string, and an unset messageId as
// null.
TEST(JsonWriter, CalendarEntryEmbedsTheEventObject) {
    calendar::CalendarEvent entry;
    entry.account_id = "custom:me@firma.ru";
    entry.event.uid = "vorna-1";
    entry.also = {"gmail:me@gmail.com"};
    const std::string text = json::to_json_text(std::vector<calendar::CalendarEvent>{entry});
    EXPECT_TRUE(text.starts_with(R"([{"accountId":"custom:me@firma.ru","event":{"uid":"vorna-1","summary":"")"));
    EXPECT_TRUE(text.ends_with(R"("private":false},"response":"","messageId":null,"also":["gmail:me@gmail.com"],"orphan":false}])"));
}

}  // namespace
