// Protocol words compared without regard to the case of Latin letters: header
// names, URL schemes, addresses. Only A–Z fold; every other byte must match.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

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

// text::to_lower lowers pure-ASCII text itself; it must give what ICU's root
// locale gives, and text with anything else still goes through ICU.
TEST(AsciiCase, UnicodeLoweringOfAsciiTextMatchesIcu) {
    std::string every_ascii_byte;
    for (int c = 1; c < 0x80; ++c) every_ascii_byte.push_back(static_cast<char>(c));
    std::string by_icu;
    icu::UnicodeString::fromUTF8(every_ascii_byte).toLower(icu::Locale::getRoot()).toUTF8String(by_icu);
    EXPECT_EQ(vrk::text::to_lower(every_ascii_byte), by_icu);
    EXPECT_EQ(vrk::text::to_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(vrk::text::to_lower("Счёт INVOICE"), "счёт invoice");
    EXPECT_EQ(vrk::text::to_lower("ΟΔΟΣ"), "οδος");  // the final sigma rule needs ICU
}

}  // namespace
