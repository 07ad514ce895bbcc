// UID lists as sequence sets, whole and cut into chunks of bounded length.
#include <gtest/gtest.h>

#include <vector>

#include "core/mail/imap/uid_set.hpp"

namespace vrk::mail {
namespace {

TEST(UidSet, WritesEachUidInOrder) {
    const struct {
        std::vector<std::uint32_t> uids;
        std::string set;
    } cases[] = {
        {{}, ""},
        {{5, 3, 5}, "5,3,5"},
        {{4294967295u}, "4294967295"},
        {{1, 2, 3}, "1,2,3"},
    };
    for (const auto& c : cases) EXPECT_EQ(uid_set_string(c.uids), c.set);
}

TEST(UidSet, LongSetsAreCutIntoBoundedChunks) {
    EXPECT_TRUE(uid_set_chunks(std::vector<std::uint32_t>{}).empty());
    EXPECT_EQ(uid_set_chunks(std::vector<std::uint32_t>{10, 200, 3000, 4}, 8),
              (std::vector<std::string>{"10,200", "3000,4"}));
    // A bound below one UID's width still moves every UID, one per chunk.
    EXPECT_EQ(uid_set_chunks(std::vector<std::uint32_t>{123456, 7}, 3), (std::vector<std::string>{"123456", "7"}));

    std::vector<std::uint32_t> many;
    for (std::uint32_t uid = 4000000000u; uid < 4000003000u; ++uid) many.push_back(uid);
    const auto chunks = uid_set_chunks(many);
    ASSERT_GT(chunks.size(), 1u);
    std::string joined;
    for (const auto& chunk : chunks) {
        EXPECT_LE(chunk.size(), kMaxUidSetLength);
        if (!joined.empty()) joined += ",";
        joined += chunk;
    }
    EXPECT_EQ(joined, uid_set_string(many));
}

}  // namespace
}  // namespace vrk::mail
