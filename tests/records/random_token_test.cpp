// Unguessable texts for URLs and the page bridge: their lengths, their alphabet,
// and that two of them differ.
#include <gtest/gtest.h>

#include <set>

#include "core/text/random_token.hpp"

using vrk::text::random_url_token;

namespace {

TEST(UrlToken, LengthsAndAlphabet) {
    EXPECT_EQ(random_url_token(0), "");
    std::set<std::string> seen;
    for (const auto& [bytes, chars] : {std::pair{48u, 64u}, std::pair{16u, 22u}, std::pair{1u, 2u}, std::pair{2u, 3u}}) {
        const std::string token = random_url_token(bytes);
        EXPECT_EQ(token.size(), chars);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(token);
    }
    EXPECT_NE(random_url_token(16), random_url_token(16));
}

}  // namespace
