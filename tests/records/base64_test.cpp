// Byte content inside our JSON: the standard alphabet with "=" padding, and a
// decoder that takes only the one canonical text for each byte string; and the
// URL-safe form without padding.
#include <gtest/gtest.h>

#include <numeric>

#include "core/text/base64.hpp"

using vrk::text::base64_decode;
using vrk::text::base64_encode;
using vrk::text::base64url_encode;

namespace {

// Each pair is checked in both directions, so a fault in the decoder cannot be hidden by the same
// fault in the encoder.
TEST(Base64, EncodesTheStandardVectorsAndDecodesThemBack) {
    // One to six letters pass through each remainder of three twice. The last row reaches the sign
    // "/": FF FE 3F splits into 63, 63, 56, 63, which gives "//4/".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe?", "//4/"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        auto back = base64_decode(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(std::string(back->begin(), back->end()), bytes);
    }
    // 256 bytes leave one over after 85 groups of three, so this round trip also ends in "=="
    // padding.
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

TEST(Base64, TheUrlSafeFormSwapsTheTwoSignsAndDropsThePadding) {
    // FB EF BE is four sextets of 62, hence "----"; the sextets of 63 become "_".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xff\xfe?", "__4_"}, {"\xfb\xef\xbe", "----"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())), text)
            << text;
    }
}

TEST(Base64, RefusesAnythingButTheCanonicalText) {
    // Canonical means that the unused low bits are zero. One byte leaves four of them: "g" is 32
    // (100000) and passes, "h" is 33 (100001) and is refused. The length is judged first, so "Zg="
    // is reported for its length and not for its padding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zm8", "длина 3 не кратна четырём"},
        {"Zg=", "длина 3 не кратна четырём"},
        {"Zh==", "последний символ «h» в позиции 1 неканоничен"},
        {"Zm9=", "последний символ «9» в позиции 2 неканоничен"},
        {"Zg==Zg==", "знак «=» не на своём месте (позиция 2)"},
        {"Z===", "знак «=» не на своём месте (позиция 1)"},
        {"Zm9v!A==", "недопустимый символ «!» в позиции 4"},
        {"Zm 9", "недопустимый байт 0x20 в позиции 2"},
        {"Zm9-", "недопустимый символ «-» в позиции 3"},  // the URL-safe alphabet is another form
    };
    for (const auto& [text, reason] : cases) {
        std::string why;
        EXPECT_FALSE(base64_decode(text, &why).has_value()) << text;
        EXPECT_EQ(why, reason) << text;
    }
}

}  // namespace
