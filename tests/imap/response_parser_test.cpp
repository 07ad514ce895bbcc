// The response parser on the shapes servers send, on bytes arriving one at a
// time, and on input it must refuse rather than misread.
#include <gtest/gtest.h>

#include "core/mail/imap/response_parser.hpp"

namespace vrk::mail::imap {
namespace {

// Short builders for expected values. Atom and string are kept apart, so the tables can tell a
// bare word from a quoted or literal one.
Value atom(std::string t) { return Value::atom(std::move(t)); }
Value str(std::string t) { return Value::string(std::move(t)); }
Value list(std::vector<Value> items) { return Value::list(std::move(items)); }

// A failed parse is recorded and an empty Response returned, so the caller's comparisons go on and
// fail without reading a missing value.
Response parsed(std::string_view bytes) {
    auto response = parse_response(bytes);
    EXPECT_TRUE(response) << bytes << ": " << response.failure().text();
    return response ? *response : Response{};
}

// A bracketed code is split from the text after it: the first word becomes the code and the rest
// its values.
TEST(ResponseParser, StatusResponsesKeepCodeAndText) {
    const auto greeting = parsed("* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ AUTH=PLAIN] Dovecot ready.\r\n");
    EXPECT_EQ(greeting.kind, ResponseKind::Untagged);
    EXPECT_EQ(greeting.condition, Condition::Ok);
    EXPECT_EQ(greeting.code, "CAPABILITY");
    EXPECT_EQ(greeting.code_values,
              (std::vector<Value>{atom("IMAP4rev1"), atom("SASL-IR"), atom("LITERAL+"), atom("AUTH=PLAIN")}));
    EXPECT_EQ(greeting.text, "Dovecot ready.");

    // The condition is accepted in lower case. written_text keeps the code together with the text,
    // which is the form the error messages shown to the user are made of.
    const auto refusal = parsed("a7 no [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    EXPECT_EQ(refusal.kind, ResponseKind::Tagged);
    EXPECT_EQ(refusal.tag, "a7");
    EXPECT_EQ(refusal.condition, Condition::No);
    EXPECT_EQ(refusal.code, "AUTHENTICATIONFAILED");
    EXPECT_EQ(refusal.written_text, "[AUTHENTICATIONFAILED] Authentication failed.");

    const auto flags = parsed("* OK [PERMANENTFLAGS (\\Answered \\Seen \\*)] Flags permitted.\r\n");
    // The parenthesised flags make one value, a list of three, and not three separate values.
    EXPECT_EQ(flags.code_values, (std::vector<Value>{list({atom("\\Answered"), atom("\\Seen"), atom("\\*")})}));

    // A code we cannot read leaves the whole text as text.
    const auto odd = parsed("* BYE [oops \"unterminated] bye\r\n");
    EXPECT_EQ(odd.condition, Condition::Bye);
    EXPECT_EQ(odd.code, "");
    EXPECT_EQ(odd.text, "[oops \"unterminated] bye");

    const auto bare = parsed("a1 OK\n");  // no text, bare line feed
    EXPECT_EQ(bare.condition, Condition::Ok);
    EXPECT_EQ(bare.text, "");
}

TEST(ResponseParser, DataResponsesAndContinuations) {
    // Numbers stay atoms, NIL differs from the empty string, and a section such as
    // BODY[HEADER.FIELDS (FROM)]<0> is one atom despite its space and parentheses. The literal of
    // the FETCH row is 11 bytes: "From: a@b" is 9 and its line end 2, so that line end belongs to
    // the value.
    const struct {
        std::string bytes;
        std::vector<Value> data;
    } cases[] = {
        {"* 23 EXISTS\r\n", {atom("23"), atom("EXISTS")}},
        {"* LIST (\\HasNoChildren) \"/\" \"&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-\"\r\n",
         {atom("LIST"), list({atom("\\HasNoChildren")}), str("/"), str("&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-")}},
        {"* LIST (\\Noselect) NIL \"\"\r\n", {atom("LIST"), list({atom("\\Noselect")}), Value::nil(), str("")}},
        {"* 5 FETCH (UID 12 BODY[HEADER.FIELDS (FROM)]<0> {11}\r\nFrom: a@b\r\n FLAGS ())\r\n",
         {atom("5"), atom("FETCH"),
          list({atom("UID"), atom("12"), atom("BODY[HEADER.FIELDS (FROM)]<0>"), str("From: a@b\r\n"), atom("FLAGS"),
                list({})})}},
        {"* SEARCH\r\n", {atom("SEARCH")}},
        {"* 1 FETCH (X \"a\\\"b\\\\c\")\r\n", {atom("1"), atom("FETCH"), list({atom("X"), str("a\"b\\c")})}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.bytes).data, c.data) << c.bytes;

    const auto challenge = parsed("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n");
    EXPECT_EQ(challenge.kind, ResponseKind::Continuation);
    EXPECT_EQ(challenge.text, "eyJzdGF0dXMiOiI0MDEifQ==");
    // A continuation may come with nothing after the plus, not even a space.
    EXPECT_EQ(parsed("+\r\n").text, "");
}

TEST(ResponseParser, TraceElidesLiteralContents) {
    const auto fetch = parsed("* 5 FETCH (BODY[] {6}\r\nsecret)\r\n");
    // The announced size stays and the contents give way to a byte count, so the letter's text
    // does not reach the log.
    EXPECT_EQ(fetch.trace, "* 5 FETCH (BODY[] {6} <6 байт>)");
}

TEST(ResponseParser, BytesArrivingOneAtATimeGiveTheSameResponses) {
    // Chosen for what can mislead a parser waiting for bytes: a line end inside a 12-byte literal,
    // an empty literal, and a literal whose three bytes "{1}" look like the announcement of
    // another one.
    const std::string stream =
        "* OK [CAPABILITY IMAP4rev1] hi\r\n"
        "* 1 FETCH (BODY[] {12}\r\nline1\r\nline2 UID 7)\r\n"
        "+ go\r\n"
        "* 2 FETCH (A {0}\r\n B {3}\r\n{1})\r\n"
        "a1 OK done\r\n";
    ResponseParser whole;
    whole.feed(stream);
    std::vector<Response> expected;
    for (;;) {
        auto next = whole.next();
        ASSERT_TRUE(next) << next.failure().text();
        // An empty optional means more bytes are needed, which is different from a failure; here
        // it marks the end of the stream.
        if (!next->has_value()) break;
        expected.push_back(**next);
    }
    ASSERT_EQ(expected.size(), 5u);
    // data is the number, FETCH and the list; the list holds A, the empty string, B and the
    // literal, so index 3 is the text "{1}" left as it is.
    EXPECT_EQ(expected[3].data[2].items[3], str("{1}"));

    ResponseParser trickle;
    std::vector<Response> got;
    for (const char byte : stream) {
        trickle.feed(std::string_view(&byte, 1));
        // One call per byte is enough, as a single byte can complete at most one response.
        auto next = trickle.next();
        ASSERT_TRUE(next) << next.failure().text();
        if (next->has_value()) got.push_back(**next);
    }
    // Must be an ASSERT, because the loop below indexes both vectors by the size of got.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].data, expected[i].data) << i;
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
    }
}

TEST(ResponseParser, RefusesWhatItCannotReadSafely) {
    const struct {
        std::string bytes;
        std::string failure;
    } cases[] = {
        {"* 1 FETCH (X \"open\r\n", "parse: unterminated quoted string"},
        {"* 1 FETCH (X Y\r\n", "parse: unterminated list"},
        {"* 1 FETCH X)\r\n", "parse: unexpected ')'"},
        {"a1 MAYBE fine\r\n", "parse: tagged response without OK, NO or BAD"},
        {"*OK hi\r\n", "parse: expected a space after '*'"},
    };
    // Each row gets a new parser, so a failure cannot affect the next.
    for (const auto& c : cases) {
        ResponseParser parser;
        parser.feed(c.bytes);
        auto next = parser.next();
        ASSERT_FALSE(next) << c.bytes;
        EXPECT_EQ(next.failure().text(), c.failure) << c.bytes;
    }

    ParserLimits small{.max_line = 24, .max_literal = 8};
    ResponseParser long_line(small);
    // These 37 bytes hold no line feed. The parser must refuse once the limit of 24 is passed, not
    // wait for an end that may never come while its buffer grows.
    long_line.feed("* OK this line never ends and goes on");
    auto line = long_line.next();
    ASSERT_FALSE(line);
    EXPECT_EQ(line.failure().text(), "parse: line too long");

    ResponseParser big_literal(small);
    // Only the announcement is fed. The size 9 is over the limit of 8 and is refused before any of
    // the contents arrive.
    big_literal.feed("* 1 FETCH (X {9}\r\n");
    auto literal = big_literal.next();
    ASSERT_FALSE(literal);
    EXPECT_EQ(literal.failure().text(), "parse: literal too long");

    // Lists nested far past the bound are refused, not recursed into until the stack ends.
    const std::string deep = "* 1 FETCH (BODYSTRUCTURE " + std::string(100000, '(') + std::string(100000, ')') + ")\r\n";
    // The list is closed properly, so depth is the only thing wrong with it.
    auto nested = parse_response(deep);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.failure().text(), "parse: lists nested too deep");
    // In a status response's code they leave the text as text.
    const auto status = parsed("* OK [X " + std::string(100000, '(') + "] hi\r\n");
    // The condition matters more than the code, so an unreadable code is dropped and the response
    // still counts as OK.
    EXPECT_EQ(status.code, "");
    EXPECT_EQ(status.condition, Condition::Ok);
}

// Every bound takes a response that reaches it exactly and refuses one that
// passes it by one, whether the bytes come at once or one at a time.
TEST(ResponseParser, EachBoundTakesWhatReachesItAndRefusesOneMore) {
    // Each row sets one limit and leaves the others at their defaults. For the 29 bytes: 18 up to
    // the first line feed, 8 of literal, 3 to close. Lists count as values along with what they
    // hold, so "1 FETCH (A (B))" makes 6: two atoms, the outer list, A, the inner list and B. For
    // depth, the FETCH list itself is the first level.
    const struct {
        ParserLimits limits;
        std::string at;
        std::string over;
        std::string failure;
    } cases[] = {
        // 24 bytes before the line feed, then 25.
        {{.max_line = 24}, "* OK " + std::string(18, 'x') + "\r\n", "* OK " + std::string(19, 'x') + "\r\n",
         "parse: line too long"},
        {{.max_literal = 8}, "* 1 FETCH (X {8}\r\n12345678)\r\n", "* 1 FETCH (X {9}\r\n123456789)\r\n",
         "parse: literal too long"},
        // 29 bytes in all, literal included, then 30.
        {{.max_response = 29}, "* 1 FETCH (X {8}\r\n12345678)\r\n", "* 1 FETCH (X {9}\r\n123456789)\r\n",
         "parse: response too long"},
        {{.max_values = 4}, "* SEARCH 1 2 3\r\n", "* SEARCH 1 2 3 4\r\n", "parse: too many values"},
        {{.max_values = 6}, "* 1 FETCH (A (B))\r\n", "* 1 FETCH (A (B C))\r\n", "parse: too many values"},
        {{.max_depth = 3}, "* 1 FETCH (((x)))\r\n", "* 1 FETCH ((((x))))\r\n", "parse: lists nested too deep"},
    };
    for (const auto& c : cases) {
        // A parser that checked a limit only on whole input, or only between feeds, would pass one
        // way and fail the other.
        for (const bool trickle : {false, true}) {
            SCOPED_TRACE(c.over + (trickle ? " byte by byte" : " at once"));
            auto read = [&](const std::string& bytes) -> Outcome<std::optional<Response>> {
                ResponseParser parser(c.limits);
                if (!trickle) {
                    parser.feed(bytes);
                    return parser.next();
                }
                for (const char byte : bytes) {
                    parser.feed(std::string_view(&byte, 1));
                    auto next = parser.next();
                    // Stops at the first failure or the first full response, so a limit may be
                    // reported before the last byte is fed.
                    if (!next || next->has_value()) return next;
                }
                // All bytes were fed and no response came out, which the has_value check on the
                // accepted input then reports.
                return std::optional<Response>{};
            };
            auto at = read(c.at);
            ASSERT_TRUE(at) << at.failure().text();
            EXPECT_TRUE(at->has_value());
            auto over = read(c.over);
            ASSERT_FALSE(over);
            EXPECT_EQ(over.failure().text(), c.failure);
        }
    }
}

}  // namespace
}  // namespace vrk::mail::imap
