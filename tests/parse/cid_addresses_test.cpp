#include "core/mail/parse/cid_addresses.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vrk::mail {
namespace {

constexpr std::size_t kNoLimit = std::size_t(-1);

// Images by id; records every id it is asked for.
struct ImageShelf {
    std::map<std::string, std::string, std::less<>> images;
    std::map<std::string, int, std::less<>> asked;

    DataAddressOf lookup() {
        return [this](std::string_view id) -> std::optional<std::string> {
            ++asked[std::string(id)];
            const auto found = images.find(id);
            if (found == images.end()) return std::nullopt;
            return found->second;
        };
    }
};

TEST(CidAddresses, ReplacesEachAddressByItsOwnImage) {
    struct Case {
        const char* what;
        const char* html;
        const char* embedded;
    };
    const Case cases[] = {
        {"double and single quotes", R"(<img src="cid:a"><img src='cid:a'>)", R"(<img src="A"><img src='A'>)"},
        {"an id that begins another", R"(<img src="cid:a"><img src="cid:a1">)", R"(<img src="A"><img src="cid:a1">)"},
        {"an id with the characters of a message id", "url(cid:x.1@y-z)", "url(X)"},
        {"an unknown id stays", R"(<img src="cid:none">)", R"(<img src="cid:none">)"},
        {"a bare scheme stays", "cid: cid:", "cid: cid:"},
        {"at the very end", "cid:a", "A"},
        {"no address at all", "<p>текст</p>", "<p>текст</p>"},
    };
    for (const auto& c : cases) {
        ImageShelf shelf;
        shelf.images = {{"a", "A"}, {"x.1@y-z", "X"}};
        std::string html = c.html;
        embed_cid_addresses(html, shelf.lookup(), kNoLimit);
        EXPECT_EQ(html, c.embedded) << c.what;
    }
}

// The fault this guards against made the cost images × HTML: every image
// searched the whole HTML. Here the lookups show the HTML is read once: each
// named id is looked up once however often it is named, images the HTML never
// names are never looked at, and a thousand unknown addresses cost a lookup each.
TEST(CidAddresses, LooksUpEachNamedIdOnceAndNoOther) {
    constexpr int kImages = 4000;
    ImageShelf shelf;
    std::string html;
    std::string expected;
    for (int i = 0; i < 2 * kImages; ++i) shelf.images["img" + std::to_string(i)] = "data:" + std::to_string(i);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kImages; ++i) {
            html += "<img src=\"cid:img" + std::to_string(i) + "\">";
            expected += "<img src=\"data:" + std::to_string(i) + "\">";
        }
    }
    for (int i = 0; i < 1000; ++i) {
        html += "cid:gone" + std::to_string(i) + " ";
        expected += "cid:gone" + std::to_string(i) + " ";
    }

    embed_cid_addresses(html, shelf.lookup(), kNoLimit);

    EXPECT_EQ(html, expected);
    EXPECT_EQ(shelf.asked.size(), std::size_t(kImages + 1000));
    for (const auto& [id, times] : shelf.asked) EXPECT_EQ(times, 1) << id;
    EXPECT_EQ(shelf.asked.count("img" + std::to_string(kImages)), 0u);
}

TEST(CidAddresses, AddressesThatWouldPassTheLimitStay) {
    ImageShelf shelf;
    shelf.images = {{"big", std::string(100, 'B')}, {"small", "s"}};
    std::string html = "cid:big cid:small cid:big cid:small";
    // 35 bytes; the first big image makes 128, a second one would pass 150.
    embed_cid_addresses(html, shelf.lookup(), 150);
    EXPECT_EQ(html, std::string(100, 'B') + " s cid:big s");
    EXPECT_LE(html.size(), 150u);
}

}  // namespace
}  // namespace vrk::mail
