// Recipient texts as typed into To and Cc: what becomes a mailbox, and the
// exact message that names the first piece that is none.
#include <gtest/gtest.h>

#include "core/mail/outgoing/recipients.hpp"

using vrk::mail::Mailbox;
using vrk::mail::parse_address_list;

namespace {

// Feeds tables of typed texts to parse_address_list and compares the whole outcome. One table
// holds texts that must parse, each with the exact Mailbox list expected. The other holds texts
// that must fail, where a single bad piece refuses the whole list even if its neighbours are good.
TEST(Recipients, AcceptedLists) {
    struct Case {
        const char* text;
        std::vector<Mailbox> mailboxes;
    };
    // Commas and semicolons both separate, and empty pieces are dropped, so ",; ," is a valid
    // empty list and not an error. Quotes around a display name are stripped, while quotes in the
    // user part stay: "a b"@c.d keeps them.
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {",; ,", {}},
        {"a@b.c; d@e.f,", {{"", "a@b.c"}, {"", "d@e.f"}}},
        {"Иван Петров <ivan@firma.ru>", {{"Иван Петров", "ivan@firma.ru"}}},
        {"\"Анна\" <anna@x.ru> ;<boss@x.ru>", {{"Анна", "anna@x.ru"}, {"", "boss@x.ru"}}},
        {"first.last+tag@sub.example.com", {{"", "first.last+tag@sub.example.com"}}},
        {"\"a b\"@c.d", {{"", "\"a b\"@c.d"}}},
        {"user@почта.рф", {{"", "user@почта.рф"}}},
        {"a@[10.0.0.1]", {{"", "a@[10.0.0.1]"}}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_address_list(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().text();
        EXPECT_EQ(*parsed, c.mailboxes) << c.text;
    }
}

TEST(Recipients, FirstBadPieceIsQuotedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"a@b.c; ,x", "адрес «x»: Missing domain or user"},
        {"a@b.c,  Петров, Иван <ivan@x.ru>", "адрес «Петров»: Missing domain or user"},
        {"@b.c", "адрес «@b.c»: Missing domain or user"},
        {"a@", "адрес «a@»: Missing domain or user"},
        {"Иван <>", "адрес «Иван <>»: Missing domain or user"},
        {"Иван <ivan@x.ru", "адрес «Иван <ivan@x.ru»: Unbalanced angle bracket"},
        {"ivan@x.ru>", "адрес «ivan@x.ru>»: Unbalanced angle bracket"},
        {"a b@c.d", "адрес «a b@c.d»: Invalid email user"},
        {"a..b@c.d", "адрес «a..b@c.d»: Invalid email user"},
        {"a@b..c", "адрес «a@b..c»: Invalid email domain"},
        {"a@-b.c", "адрес «a@-b.c»: Invalid email domain"},
        {"a@b_c.d", "адрес «a@b_c.d»: Invalid email domain"},
        {"Иван <a@b.c> хвост", "адрес «Иван <a@b.c> хвост»: Invalid input"},
        // With a bad second and a bad fourth piece only the second is reported.
        {"ok@x.ru, bad one, ok2@x.ru, 4th", "адрес «bad one»: Missing domain or user"},
    };
    for (auto [text, message] : cases) {
        auto parsed = parse_address_list(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().kind(), vrk::CoreError::Kind::Parse);
        EXPECT_EQ(parsed.error().detail(), message) << text;
        // detail() is the bare message, and text() puts the prefix of the error's kind before it.
        EXPECT_EQ(parsed.error().text(), std::string("разбор письма: ") + message);
    }
}

}  // namespace
