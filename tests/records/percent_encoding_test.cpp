// URL parts: what we encode for lookups keeps only the unreserved characters,
// and decoding leaves a malformed escape as it stands.
#include <gtest/gtest.h>

#include "core/text/percent_encoding.hpp"

namespace vrk::text {
namespace {

TEST(PercentEncoding, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percent_encode("a-b._~Z9@x"), "a-b._~Z9%40x");
    EXPECT_EQ(percent_encode("я"), "%D1%8F");
    EXPECT_EQ(percent_encode("a b+c"), "a%20b%2Bc");
    EXPECT_EQ(percent_encode(""), "");
}

TEST(PercentEncoding, DecodesEscapesAndLeavesBrokenOnesAsTheyStand) {
    struct Case {
        const char* text;
        bool plus_is_space;
        const char* decoded;
    };
    const Case cases[] = {
        {"icon%2D192.png", false, "icon-192.png"},
        {"%D1%8F", false, "я"},
        {"100%", false, "100%"},
        {"%4", false, "%4"},
        {"%zz%41", false, "%zzA"},
        {"a+b%2B", false, "a+b+"},
        {"a+b%2B", true, "a b+"},
        {"code=4%2F0A", true, "code=4/0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.text, c.plus_is_space), c.decoded) << c.text;
    // The round trip of any byte string.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(percent_decode(percent_encode(all)), all);
}

}  // namespace
}  // namespace vrk::text
