// Reading the assistant model's replies: calls in prose, fences, the XML-like
// call form, cut and bare answers, several calls at once; the cards with their
// aliases and fallbacks; the line-break clean-up; the system prompt's date.
#include <gtest/gtest.h>

#include "core/agent/agent_prompt.hpp"
#include "core/agent/agent_step.hpp"
#include "core/agent/card_reading.hpp"
#include "core/agent/tool_args.hpp"
#include "core/json/writer.hpp"

namespace vrk::test {
namespace {

// "call <tool> <args> <why>" or "final <answer> <cards>".
std::string describe(const agent::AgentStep& step) {
    // The arguments are dumped as JSON, so a string keeps its quotes and absent arguments show as
    // {}. An empty why leaves the blank before it, which is why some expected texts end in a
    // space.
    if (const auto* call = std::get_if<agent::ToolCall>(&step))
        return "call " + call->tool + " " + call->args.dump() + " " + call->why;
    // The cards are written even when there are none: an empty reply gives "final", two blanks and
    // [].
    const auto& final = std::get<agent::Final>(step);
    return "final " + final.answer + " " + json::to_json_text(final.cards);
}

// The first usable object in a reply decides and the prose around it is dropped; a reply with none
// becomes the answer as it stands. A key counts only with a text value: {"tool": 5, "final": "x"}
// is an answer, and {"final": 7, "answer": "ok"} falls through to "ok". "final" wins over "text"
// even when it comes second. A lone card, with no answer around it, gives an empty answer with
// that card.
TEST(AgentStep, ReadsEveryFormOfReply) {
    struct Case {
        const char* reply;
        const char* step;
    };
    const Case cases[] = {
        {"Готово.", "final Готово. []"},
        {"", "final  []"},
        {R"(Сейчас поищу. {"tool": "search_mail", "args": {"query": "счёт"}, "why": " найти счёт "} Потом отвечу.)",
         R"(call search_mail {"query":"счёт"} найти счёт)"},
        {R"({"tool": "brief"})", "call brief {} "},
        {R"({"tool": "brief", "args": "abc"})", R"(call brief "abc" )"},
        {R"({"tool": "brief"} {"tool": "list_tasks"})", "call brief {} "},
        {R"({"tool": 5, "final": "x"})", "final x []"},
        {R"({"final": 7, "answer": "ok"})", "final ok []"},
        {R"({"text": "a", "final": "b"})", "final b []"},
        {"```json\n{\"final\": \"в заборе\"}\n```", "final в заборе []"},
        {R"({"final": "Готово", "cards": [{"type": "email", "to": "бухгалтерия", "subject": "Счёт", "body": "Прошу оплатить"}]})",
         R"(final Готово [{"type":"email","to":"бухгалтерия","subject":"Счёт","body":"Прошу оплатить","reply_to":null}])"},
        {R"({"type": "task", "title": "Созвон"})",
         R"(final  [{"type":"task","title":"Созвон","due":null,"kind":"todo","who":""}])"},
        {R"({"final": "x", "card": {"type": "meeting", "title": "Т", "start": "2026-03-02T10:00"}})",
         R"(final x [{"type":"event","title":"Т","start":"2026-03-02T10:00","end":null,"with":""}])"},
        {R"({"final": "Первая строка\nвторая)", "final Первая строка\nвторая… []"},
        {R"({"final": "x",})", "final x []"},
        {R"({"tool": "brief", "args": {},})", R"(final {"tool": "brief", "args": {},} [])"},
        {R"({"final": "a\u0416\ud83d!"})", "final aЖ! []"},
        {"} слово {", "final } слово { []"},
        {"<think>план {</think>{\"final\": \"ok\"}", "final ok []"},
        {"<think>план {</think>{\"ok\": 1}", "final <think>план {</think>{\"ok\": 1} []"},
        {"<fn:invoke name=\"search_mail\">\n<fn:parameter name=\"query\">договор поставки</fn:parameter>"
         "<fn:parameter name=\"limit\" type=\"int\"> 5 </fn:parameter></fn:invoke>",
         R"(call search_mail {"limit":5,"query":"договор поставки"} )"},
        {"<invoke name='brief'></invoke>", "final <invoke name='brief'></invoke> []"},
    };
    // The reply is printed on failure, since the table rows have no names of their own.
    for (const auto& c : cases) EXPECT_EQ(describe(agent::parse_agent_step(c.reply)), c.step) << c.reply;
}

TEST(AgentStep, ReadsEveryCallOfAReplyAfterItsThinking) {
    // Three rules in one reply: the call inside the thinking block does not count, the two calls
    // after it are taken in order with prose between them, and reading stops at the "final"
    // object, so "late" is dropped.
    const auto calls = agent::parse_tool_calls(
        R"(<think>{"tool": "spoiled"}</think> {"tool": "brief"} и {"tool": "list_tasks", "why": "дела"} {"final": "x"} {"tool": "late"})");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].tool, "brief");
    EXPECT_EQ(calls[1].why, "дела");
    // An answer that comes first closes the reply, so the call behind it is not run.
    EXPECT_TRUE(agent::parse_tool_calls(R"({"final": "x"} {"tool": "brief"})").empty());
    EXPECT_TRUE(agent::parse_tool_calls("<invoke name=\"brief\"></invoke>").empty());
}

// Types and keys may come in Russian or under other names, yet the card is written with the one
// fixed set. A card lacking its essential part is dropped: an email without a body, an event
// without a start. A type of "telegram" makes a message and overrules the source given beside it.
TEST(AgentStep, CardsTakeAliasesFallbacksAndDropWhatIsUnusable) {
    struct Case {
        const char* card;
        const char* read;  // "" for no card
    };
    const Case cases[] = {
        {R"({"type": "Письмо", "кому": "бухгалтерия", "тема": "Счёт", "текст": "Прошу оплатить", "reply_to": "#42"})",
         R"({"type":"email","to":"бухгалтерия","subject":"Счёт","body":"Прошу оплатить","reply_to":42})"},
        {R"({"type": "email", "to": "x", "subject": "s"})", ""},
        {R"({"type": "email", "body": "b", "reply_to": 12.5})",
         R"({"type":"email","to":"","subject":"","body":"b","reply_to":null})"},
        {R"({"type": "email", "body": "b", "reply_to": "# 12"})",
         R"({"type":"email","to":"","subject":"","body":"b","reply_to":null})"},
        {R"({"type": "email", "body": "b", "reply_to": 18446744073709551615})",
         R"({"type":"email","to":"","subject":"","body":"b","reply_to":null})"},
        {R"({"type": "meeting", "title": "Созвон", "start": "2026-03-02T10:00", "end": "null"})",
         R"({"type":"event","title":"Созвон","start":"2026-03-02T10:00","end":null,"with":""})"},
        {R"({"type": "event", "title": "Созвон"})", ""},
        {R"({"type": "todo", "title": "Отчёт", "kind": "Waiting", "due": "  "})",
         R"({"type":"task","title":"Отчёт","due":null,"kind":"todo","who":""})"},
        {R"({"type": "задача", "title": "Отчёт", "kind": " waiting ", "due": "2026-03-02"})",
         R"({"type":"task","title":"Отчёт","due":"2026-03-02","kind":"waiting","who":""})"},
        {R"({"type": "message", "source": "TG", "to": "коллеге", "text": "Буду в 10"})",
         R"({"type":"message","source":"telegram","chat":"","to":"коллеге","title":"","text":"Буду в 10"})"},
        {R"({"type": "message", "source": "Telegram-чат", "to": "a", "text": "t"})",
         R"({"type":"message","source":"telegram","chat":"","to":"a","title":"","text":"t"})"},
        {R"({"type": "сообщение", "source": "чат", "room": "r1", "body": "t"})",
         R"({"type":"message","source":"chat","chat":"r1","to":"","title":"","text":"t"})"},
        {R"({"type": "telegram", "source": "chat", "chat": "123", "text": "ok"})",
         R"({"type":"message","source":"telegram","chat":"123","to":"","title":"","text":"ok"})"},
        {R"({"type": "message", "chat": 123, "text": "ok"})", ""},
        {R"({"type": "note", "title": "x"})", ""},
        {R"({"title": "x"})", ""},
    };
    for (const auto& c : cases) {
        const auto card = agent::parse_agent_card(json::Value::parse(c.card));
        // A dropped card is turned into "" here to match the table's mark for it.
        EXPECT_EQ(card ? json::to_json_text(*card) : "", c.read) << c.card;
    }
}

TEST(AgentStep, AnswerTextKeepsOneEmptyLineBetweenParagraphs) {
    EXPECT_EQ(agent::clean_answer_text("<p>a</p><p>b</p>"), "a\n\nb");
    // Blanks before a line break go, and the run of empty lines shrinks to one, but the indent
    // before b stays. Both spellings of br become a break; hr is left as text.
    EXPECT_EQ(agent::clean_answer_text("a  \r\n\n \n\n  b<br/>c<BR />d<hr>"), "a\n\n  b\nc\nd<hr>");
}

TEST(AgentStep, ToolArgumentsTakeOnlyWhatTheyRead) {
    using V = json::Value;
    struct Case {
        const char* args;
        // The same "days" value is read twice, with the limits for events and those for
        // commitments. A message_id of 0 means that no usable id was given.
        std::int64_t limit, events_days, commitment_days, message_id;
    };
    // Numbers out of range are clamped, wrong types take the default. Days of 0 give 1 and 3, 1000
    // gives 60 and 180, while "10" and 2.5 give 7 and 45. A limit of 50 becomes 20 and 0 stays 0,
    // but -1 counts as unusable and gives 10. An id may be text with leading # signs or a plus; a
    // blank after the # or at the end spoils it.
    const Case cases[] = {
        {R"({"limit": 5, "days": 0, "message_id": 42})", 5, 1, 3, 42},
        {R"({"limit": 50, "days": 1000, "message_id": "##42"})", 20, 60, 180, 42},
        {R"({"limit": "5", "days": "10", "message_id": "# 42"})", 10, 7, 45, 0},
        {R"({"limit": -1, "days": 2.5, "message_id": "42 "})", 10, 7, 45, 0},
        {R"({"limit": 2.5, "message_id": 3.5})", 10, 7, 45, 0},
        {R"({"limit": 0, "message_id": "+7"})", 0, 7, 45, 7},
        {R"(["limit", 5])", 10, 7, 45, 0},
    };
    for (const auto& c : cases) {
        const auto args = V::parse(c.args);
        EXPECT_EQ(agent::search_limit_arg(args), c.limit) << c.args;
        // The numbers are the default, the lowest and the highest value, in that order.
        EXPECT_EQ(agent::days_arg(args, 7, 1, 60), c.events_days) << c.args;
        EXPECT_EQ(agent::days_arg(args, 45, 3, 180), c.commitment_days) << c.args;
        EXPECT_EQ(agent::message_id_arg(args), c.message_id) << c.args;
    }
    EXPECT_EQ(agent::folder_arg(V::parse(R"({"folder": " inbox "})")), "inbox");
    // Folder names are trimmed but matched by case, and an unknown one gives no folder rather than
    // a guess.
    EXPECT_EQ(agent::folder_arg(V::parse(R"({"folder": "Inbox"})")), std::nullopt);
    EXPECT_EQ(agent::text_arg(V::parse(R"({"query": 5})"), "query"), "");
}

TEST(AgentStep, TodayIsMoscowTimeWithTheEnglishWeekday) {
    // The time is 14:30 UTC, so the text must be three hours ahead. The zero case below pins the
    // same shift and the weekday count from the epoch.
    EXPECT_EQ(agent::moscow_today_text(1'797'345'000), "2026-12-15, Tuesday, 17:30");
    EXPECT_EQ(agent::moscow_today_text(0), "1970-01-01, Thursday, 03:00");
    const auto prompt = agent::agent_system_prompt({}, "2026-12-15, Tuesday, 17:30");
    EXPECT_NE(prompt.find("\nТы — ИИ-помощник в почтовом клиенте «Ворна Кордант». Сегодня 2026-12-15, Tuesday, 17:30 "
                          "(часовой пояс Москвы).\n"),
              std::string::npos);
    EXPECT_TRUE(prompt.ends_with("задай один уточняющий вопрос в \"final\"."));
    // The prompt was built from an empty first argument, and then the chat search tool must not be
    // offered to the model.
    EXPECT_EQ(prompt.find("search_chats {"), std::string::npos) << "no chat to search yet";
}

}  // namespace
}  // namespace vrk::test
