// Unguessable texts for URLs and the page bridge: their lengths, their alphabet,
// and that two of them differ.
#include <gtest/gtest.h>

#include <set>

#include "core/text/random_token.hpp"

using vrk::text::random_url_token;
using vrk::text::random_uuid;

namespace {

TEST(UrlToken, LengthsAndAlphabet) {
    // Zero bytes are a valid request and give an empty text.
    EXPECT_EQ(random_url_token(0), "");
    std::set<std::string> seen;
    // Six bits go into a character and no padding is added: 16 bytes are 128 bits, which need 22
    // characters, and 48 bytes fill 64 exactly.
    for (const auto& [bytes, chars] : {std::pair{48u, 64u}, std::pair{16u, 22u}, std::pair{1u, 2u}, std::pair{2u, 3u}}) {
        const std::string token = random_url_token(bytes);
        EXPECT_EQ(token.size(), chars);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(token);
    }
    EXPECT_NE(random_url_token(16), random_url_token(16));
}

TEST(RandomUuid, VersionFourInBothForms) {
    const std::string plain = random_uuid(false);
    const std::string hyphened = random_uuid(true);
    // The sizes are asserted first because the fixed positions below would otherwise read past the
    // end.
    ASSERT_EQ(plain.size(), 32u);
    ASSERT_EQ(hyphened.size(), 36u);
    for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(hyphened[at], '-');
    // The version digit and the variant's high bits.
    EXPECT_EQ(plain[12], '4');
    // The high bits 10 leave 1000 to 1011, that is 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(plain[16]), std::string::npos);
    // Two hyphens come before the version digit and three before the variant, so 12 becomes 14 and
    // 16 becomes 19.
    EXPECT_EQ(hyphened[14], '4');
    EXPECT_NE(std::string("89ab").find(hyphened[19]), std::string::npos);
    EXPECT_EQ(plain.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(random_uuid(false), plain);
}

}  // namespace
