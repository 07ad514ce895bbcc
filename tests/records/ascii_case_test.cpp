// Protocol words compared without regard to the case of Latin letters: header
// names, URL schemes, addresses. Only A–Z fold; every other byte must match.
#include <gtest/gtest.h>

#include <string_view>

#include "core/text/ascii_case.hpp"

using vrk::text::equal_ignoring_ascii_case;

namespace {

TEST(AsciiCase, OnlyLatinLettersFold) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"Content-Type", "content-type", true},
        {"HTTPS://", "https://", true},
        {"Boss@Firm.RU", "boss@firm.ru", true},
        {"content-type", "content-typ", false},
        {"content-type", "content_type", false},
        {"@", "`", false},               // 0x40 and 0x60 differ in the case bit but are no letters
        {"[", "{", false},
        {"ПОЧТА", "почта", false},       // Cyrillic is text::to_lower's business
        {"\xc3\x84", "\xc3\xa4", false},  // Ä and ä
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " | " << c.b;
        EXPECT_EQ(equal_ignoring_ascii_case(c.b, c.a), c.equal) << c.b << " | " << c.a;
    }
}

}  // namespace
