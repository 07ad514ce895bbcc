/*
 * Checks the repair of letters whose headers run straight into text. From the source and the
 * offsets of lines that are no headers, with_header_ends makes a copy with one blank line added
 * per block, or gives nullopt when there is nothing to insert.
 */
#include "core/mail/parse/header_ends.hpp"

#include <gtest/gtest.h>

namespace vrk::mail {
namespace {

TEST(HeaderEnds, ABlankLineGoesBeforeTheFirstLineThatIsNoHeaderOfEachBlock) {
    struct Case {
        const char* what;
        std::string raw;
        std::vector<std::int64_t> not_headers;
        std::optional<std::string> repaired;
    };
    // Offset 6 is "text", 12 is "more" and 31 is "part". The block of 12 is already ended at 6, so
    // only 6 and 31 get a blank line.
    const std::string two_blocks = "A: 1\r\ntext\r\nmore\r\n\r\n--b\r\nB: 2\r\npart\r\n";
    const Case cases[] = {
        {"each block once, its later lines left alone", two_blocks, {6, 12, 31},
         "A: 1\r\n\r\ntext\r\nmore\r\n\r\n--b\r\nB: 2\r\n\r\npart\r\n"},
        {"offsets in any order", two_blocks, {31, 12, 6}, "A: 1\r\n\r\ntext\r\nmore\r\n\r\n--b\r\nB: 2\r\n\r\npart\r\n"},
        {"bare line feeds get a bare line feed", "A: 1\ntext\n", {5}, "A: 1\n\ntext\n"},
        {"the first line of the source (an mbox From line)", "From x@y Mon\nA: 1\n\nt", {0}, std::nullopt},
        {"the first line after a boundary, and the rest of its block", "A: 1\n\n--b\nno headers\nmore\n", {10, 21},
         std::nullopt},
        {"not at a line start, or past the end", "A: 1\ntext\n", {3, 99, -1}, std::nullopt},
        {"nothing reported", "A: 1\n\ntext\n", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(with_header_ends(c.raw, c.not_headers), c.repaired) << c.what;
}

}  // namespace
}  // namespace vrk::mail
