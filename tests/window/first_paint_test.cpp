// The page's first files kept ahead of their requests: which references of the
// skeleton count as the page's own files, and that keeping them makes the
// first request an answer from memory while other files stay unkept.
#include <gtest/gtest.h>

#include "app/window/first_paint.hpp"
#include "tests/window/asset_fixture.hpp"

namespace vrk {
namespace {

using Keys = std::vector<std::string>;

TEST(FirstPaint, OwnReferencesOfTheSkeletonInOrder) {
    struct Case {
        const char* page;
        Keys keys;
    };
    const Case cases[] = {
        // As the front end's build writes it.
        {R"(<link rel="manifest" href="/manifest.webmanifest" />
            <script type="module" crossorigin src="/assets/index-Cy.js"></script>
            <link rel="stylesheet" crossorigin href="/assets/index-CB.css">)",
         {"/manifest.webmanifest", "/assets/index-Cy.js", "/assets/index-CB.css"}},
        // Relative forms, single quotes, unquoted values, query and fragment.
        {"<script src='./assets/a.js?v=2'></script><link href=assets/b.css><img src=/i.png#x>",
         {"/assets/a.js", "/assets/b.css", "/i.png"}},
        // Other origins and addresses that are not files of the page.
        {R"(<script src="https://cdn.example.org/x.js"></script><script src="//cdn.example.org/y.js"></script>
            <img src="data:image/png;base64,AA"><a href="#top"></a><a href="mailto:a@b.ru"></a>
            <img src="blob:vrk://localhost/1">)",
         {}},
        // Attributes that only end in the name, and a file named twice.
        {R"(<img data-src="/lazy.png" srcset="/a.png 2x"><script src="/m.js"></script><link href="/m.js">)",
         {"/m.js"}},
        // A value cut off by the end of the text.
        {R"(<script src="/a.js"></script><script src="/b.js)", {"/a.js"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(window::first_paint_keys(c.page), c.keys) << c.page;
}

TEST(FirstPaint, KeptFilesAreServedFromMemoryOthersAreNot) {
    test::OwnedAssetTable assets(std::map<std::string, std::string>{
        {"/index.html", R"(<script type="module" src="/assets/app.js"></script><link href="/assets/gone.css">)"},
        {"/assets/app.js", "export const ready = true;"},  // small: normally decompressed per request
        {"/assets/later.js", "export {}"},
    });
    const auto& table = assets.table();
    EXPECT_EQ(window::keep_first_paint(table), 2u);  // the skeleton and its script; the style sheet is missing

    const auto first = table.get("/assets/app.js");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "export const ready = true;");
    EXPECT_EQ(first.get(), table.get("/assets/app.js").get());
    EXPECT_EQ(table.get("/index.html").get(), table.get("/index.html").get());
    EXPECT_NE(table.get("/assets/later.js").get(), table.get("/assets/later.js").get());
}

TEST(FirstPaint, ATableWithoutSkeletonKeepsNothing) {
    test::OwnedAssetTable assets(std::map<std::string, std::string>{{"/assets/app.js", "export {}"}});
    EXPECT_EQ(window::keep_first_paint(assets.table()), 0u);
    EXPECT_FALSE(assets.table().keep("/index.html"));
}

}  // namespace
}  // namespace vrk
