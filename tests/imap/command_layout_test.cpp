// How commands go on the wire: quoted strings or literals as the bytes need,
// literal waits by the server's offer, secrets out of the trace, line ends refused.
#include <gtest/gtest.h>

#include "core/mail/imap/command.hpp"

namespace vrk::mail::imap {
namespace {

// The three vectors run in parallel: index i of each describes chunk i of the laid-out command.
struct Laid {
    std::vector<std::string> bytes;
    std::vector<std::string> traces;
    std::vector<bool> waits;
};

// Tags the command a1, the prefix seen in the expected bytes below. A layout failure is recorded
// with EXPECT, because ASSERT cannot be used in a function that returns a value, and the empty
// Laid returned then fails the caller's comparisons too.
Laid laid(const Command& command, LiteralMode mode) {
    auto chunks = lay_out(command, "a1", mode);
    EXPECT_TRUE(chunks) << chunks.failure().text();
    Laid out;
    if (!chunks) return out;
    for (const auto& chunk : *chunks) {
        out.bytes.push_back(chunk.bytes);
        out.traces.push_back(chunk.trace);
        out.waits.push_back(chunk.awaits_continuation);
    }
    return out;
}

TEST(CommandLayout, StringsAreQuotedOrSentAsLiterals) {
    // The size in braces counts bytes, not letters: the six Cyrillic letters of the fifth row take
    // 12 bytes in UTF-8. A size without a plus ends its chunk and waits for the server, so the
    // literal opens the next chunk; with a plus everything stays in one chunk.
    // SmallNonSynchronising goes both ways here: 12 bytes are sent at once, 4097 have to wait.
    const struct {
        std::string text;
        LiteralMode mode;
        std::vector<std::string> bytes;
        std::vector<bool> waits;
    } cases[] = {
        {"INBOX", LiteralMode::Synchronising, {"a1 SELECT \"INBOX\"\r\n"}, {false}},
        {"", LiteralMode::Synchronising, {"a1 SELECT \"\"\r\n"}, {false}},
        {"a\"b", LiteralMode::Synchronising, {"a1 SELECT {3}\r\n", "a\"b\r\n"}, {true, false}},
        {"a\\b", LiteralMode::NonSynchronising, {"a1 SELECT {3+}\r\na\\b\r\n"}, {false}},
        {"пароль", LiteralMode::SmallNonSynchronising, {"a1 SELECT {12+}\r\nпароль\r\n"}, {false}},
        {std::string(4097, '\t'), LiteralMode::SmallNonSynchronising,
         {"a1 SELECT {4097}\r\n", std::string(4097, '\t') + "\r\n"}, {true, false}},
    };
    for (const auto& c : cases) {
        // SELECT only carries the string; the layout of the argument is what the rows compare.
        const auto out = laid(Command("SELECT").string(c.text), c.mode);
        EXPECT_EQ(out.bytes, c.bytes) << c.text;
        EXPECT_EQ(out.waits, c.waits) << c.text;
    }
}

TEST(CommandLayout, SecretsNeverReachTheTrace) {
    // The bytes hold the password while the trace holds a placeholder, so both are checked on the
    // same layout.
    const auto quoted = laid(Command("LOGIN").string("anna").secret("plain"), LiteralMode::NonSynchronising);
    EXPECT_EQ(quoted.bytes, (std::vector<std::string>{"a1 LOGIN \"anna\" \"plain\"\r\n"}));
    EXPECT_EQ(quoted.traces, (std::vector<std::string>{"a1 LOGIN \"anna\" <скрыто>"}));

    // The quote and the two-byte letter force a literal, which splits the command in two. The
    // placeholder stands in the first chunk's trace and the second, which carries the password
    // itself, traces as nothing.
    const auto literal = laid(Command("LOGIN").string("anna").secret("pä\"ss"), LiteralMode::Synchronising);
    EXPECT_EQ(literal.traces, (std::vector<std::string>{"a1 LOGIN \"anna\" <скрыто>", ""}));

    const auto token = laid(Command("AUTHENTICATE").atom("XOAUTH2").secret_atom("dXNlcj1h"), LiteralMode::Synchronising);
    EXPECT_EQ(token.bytes, (std::vector<std::string>{"a1 AUTHENTICATE XOAUTH2 dXNlcj1h\r\n"}));
    EXPECT_EQ(token.traces, (std::vector<std::string>{"a1 AUTHENTICATE XOAUTH2 <скрыто>"}));

    // Other literals show their size only: a letter's text does not belong in the log either.
    const auto letter = laid(Command("APPEND").string("Sent").string("Subject: é"), LiteralMode::NonSynchronising);
    // "Subject: " is 9 bytes and the accented letter 2, hence 11.
    EXPECT_EQ(letter.traces, (std::vector<std::string>{"a1 APPEND \"Sent\" {11+}<11 байт>"}));
}

TEST(CommandLayout, LineEndsAndNulCannotBeSent) {
    // The NUL row gives its length, 9, because a string built from the bare literal would stop at
    // "pass" and hold nothing to refuse.
    const struct {
        std::string text;
        std::string failure;
    } cases[] = {
        {"pass\rword", "validate: invalid character in input: '\\r'"},
        {"pass\nword", "validate: invalid character in input: '\\n'"},
        {std::string("pass\0word", 9), "validate: invalid character in input: '\\0'"},
    };
    // Each text is tried as a secret string and as a plain atom. A string could in principle
    // travel as a literal, an atom has no such form, and both must be refused with the same
    // message.
    for (const auto& c : cases)
        for (const auto& command : {Command("LOGIN").string("anna").secret(c.text), Command("X").atom(c.text)}) {
            auto chunks = lay_out(command, "a1", LiteralMode::NonSynchronising);
            ASSERT_FALSE(chunks);
            EXPECT_EQ(chunks.failure().text(), c.failure);
        }
}

}  // namespace
}  // namespace vrk::mail::imap
