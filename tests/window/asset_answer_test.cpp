// The page's requests to its own origin answered from an asset table: the key
// normalisation and its fallbacks, the content types, the policy header on
// HTML only, and the 500 answer of a table without the page skeleton.
#include <gtest/gtest.h>

#include "app/window/asset_answer.hpp"
#include "app/window/window_config.hpp"
#include "tests/window/asset_fixture.hpp"

namespace vrk {
namespace {

using namespace std::string_literals;

// The bodies in the table all differ, so comparing an answer's body with one of them also tells
// which file was served.
const std::string kIndex = "<!DOCTYPE html>\n<html lang=\"ru\"><head><title>Ворна Кордант</title></head></html>\n";
// The s suffix keeps the length of the literal. Built from a plain char pointer, the string would
// end at the first byte, a NUL, and be empty.
const std::string kWasm = "\0asm\x01\0\0\0 module"s;
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

std::map<std::string, std::string> site_files() {
    return {
        {"/index.html", kIndex},
        {"/assets/index-CmHegarM.css", ":root { --vrk-bg: #0d0d14; }"},
        {"/assets/index-DQfwyOPU.js", std::string(300 * 1024, 'x')},  // large: kept once decompressed
        {"/vb/README.txt", "Модели фона"},
        {"/vb/wasm/vision_wasm_internal.wasm", kWasm},
        {"/icon-192.png", kPng},
        {"/marks/fenira.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/manifest.webmanifest", "{\"name\":\"Ворна Кордант\"}"},
    };
}

// One request and its expected answer. served must be a key of site_files(), since it is looked up
// with at(), which throws on an unknown key.
struct Case {
    const char* uri;
    const char* served;  // the file expected in the body
    const char* type;
};

class AssetAnswers : public ::testing::Test {
protected:
    // The default member initialisers have run before this body, so assets already holds its table
    // when its address is taken.
    AssetAnswers() {
        site.table = &assets.table();
        site.origin = window::kAppOrigin;
        site.policy = window::kContentSecurityPolicy;
        site.global_hashes = {{window::PageHash::Kind::Script, window::sha256_source("window.__shell = 1;")}};
    }
    // The declaration order matters: assets is built from files, and site keeps a bare pointer
    // into assets, so site comes last and is destroyed first.
    std::map<std::string, std::string> files = site_files();
    test::OwnedAssetTable assets{files};
    window::AssetSite site;
};

TEST_F(AssetAnswers, KeysFallbacksAndTypes) {
    // Rows that fall back to the page still expect status 200. In the %5C row the escape decodes
    // to a backslash, which then counts as a slash, giving /vb/README.txt. The manifest row
    // expects text/html but no policy, because the policy check below goes by the file served and
    // not by the type.
    const Case cases[] = {
        {"vrk://localhost", "/index.html", "text/html"},
        {"vrk://localhost/", "/index.html", "text/html"},
        {"vrk://localhost/index.html?x=1#top", "/index.html", "text/html"},
        {"vrk://localhost/vb/", "/index.html", "text/html"},        // vb, vb.html, vb/index.html all miss
        {"vrk://localhost/Index.html", "/index.html", "text/html"},  // the last fallback, not a case-blind match
        {"vrk://localhost/inbox/42", "/index.html", "text/html"},   // a deep link shows the application
        {"vrk://localhost/assets//index-CmHegarM.css", "/assets/index-CmHegarM.css", "text/css"},
        {"vrk://localhost/./assets/index-CmHegarM.css", "/index.html", "text/html"},  // a leading "." stays
        {"vrk://localhost/assets/./index-CmHegarM.css", "/assets/index-CmHegarM.css", "text/css"},
        {"vrk://localhost/vb\\README.txt", "/vb/README.txt", "text/plain"},
        {"vrk://localhost/vb%5CREADME.txt", "/vb/README.txt", "text/plain"},
        {"vrk://localhost/icon%2D192.png", "/icon-192.png", "image/png"},
        {"vrk://localhost/vb/wasm/vision_wasm_internal.wasm", "/vb/wasm/vision_wasm_internal.wasm", "application/wasm"},
        {"vrk://localhost/marks/fenira.svg", "/marks/fenira.svg", "image/svg+xml"},
        {"vrk://localhost/manifest.webmanifest", "/manifest.webmanifest", "text/html"},
        {"vrk://localhost/assets/index-DQfwyOPU.js", "/assets/index-DQfwyOPU.js", "text/javascript"},
        {"vrk://localhost/../../etc/passwd", "/index.html", "text/html"},  // ".." is only a name, never a folder
        {"https://example.org/assets/index-CmHegarM.css", "/index.html", "text/html"},  // another origin
        // Another host one letter longer: without the host check its first
        // letter would go as the path's leading "/" and the icon be served.
        {"vrk://localhostX/icon-192.png", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        // Names the request in a failure message, as the same expectations run for each row.
        SCOPED_TRACE(c.uri);
        const auto answer = window::answer_asset_request(site, c.uri);
        EXPECT_EQ(answer.status, 200u);
        // Guards the dereference below; a missing body ends the whole test, not just this row.
        ASSERT_TRUE(answer.body);
        EXPECT_EQ(*answer.body, files.at(c.served));
        EXPECT_EQ(answer.header("Content-Type"), c.type);
        EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "vrk://localhost");
        // The policy goes with HTML pages only.
        EXPECT_EQ(answer.header("Content-Security-Policy").empty(), std::string(c.served) != "/index.html");
    }
}

TEST_F(AssetAnswers, PolicyOfThePageCarriesTheShellsScriptHashes) {
    const auto answer = window::answer_asset_request(site, "vrk://localhost/index.html");
    const std::string policy(answer.header("Content-Security-Policy"));
    // The closing semicolon is part of the search, so the hash has to be the last source of the
    // directive.
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' " + site.global_hashes[0].source + ";"),
              std::string::npos)
        << policy;
    // No hash may be added here: browsers ignore 'unsafe-inline' in a directive that also carries
    // a hash or a nonce.
    EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos) << policy;
    // The page reaches no server: only its own schemes and in-memory addresses.
    EXPECT_NE(policy.find("connect-src 'self' data: blob: asset:;"), std::string::npos) << policy;
    EXPECT_NE(policy.find("worker-src 'self' blob:"), std::string::npos);
}

TEST_F(AssetAnswers, NoncePlaceholdersGetFreshNonces) {
    std::string page = "<script nonce=\"__VRK_SCRIPT_NONCE__\"></script><script nonce=\"__VRK_SCRIPT_NONCE__\"></script>";
    // The page is rewritten in place while the policy is returned, so both sides of the match can
    // be checked.
    const std::string policy = window::adapt_policy("script-src 'wasm-unsafe-eval'; style-src 'unsafe-inline'", {}, page);
    EXPECT_EQ(page.find("__VRK_SCRIPT_NONCE__"), std::string::npos);
    // The opening text up to and including the first quote is 15 characters, so the nonce starts
    // at index 15 and runs to the next quote.
    const auto first = page.substr(15, page.find('"', 15) - 15);
    // The open-ended 'nonce- at the end requires a second entry after the first script's nonce,
    // one for each placeholder.
    EXPECT_NE(policy.find("script-src 'wasm-unsafe-eval' 'self' 'nonce-" + first + "' 'nonce-"), std::string::npos)
        << policy;
    EXPECT_NE(policy.find("style-src 'unsafe-inline'"), std::string::npos);
    EXPECT_EQ(policy.find("style-src 'unsafe-inline' 'self'"), std::string::npos);  // nothing added to style-src
}

TEST_F(AssetAnswers, LargeFilesAreDecompressedOnce) {
    // The script is 307200 bytes, above the fixture's default keep_from of 262144, so both calls
    // must return the same object.
    const auto first = assets.table().get("/assets/index-DQfwyOPU.js");
    const auto second = assets.table().get("/assets/index-DQfwyOPU.js");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    // A small file is unpacked anew on each call. Both results live until the end of the
    // statement, so the second cannot reuse the first one's address.
    EXPECT_NE(assets.table().get("/index.html").get(), assets.table().get("/index.html").get());
    // The table matches keys by exact case and returns null on a miss; the fallbacks belong to the
    // answering function.
    EXPECT_FALSE(assets.table().get("/assets/index-dqfwyopu.js"));
}

// A plain TEST needs a suite name other than the fixture's, because GoogleTest rejects a suite
// that mixes TEST and TEST_F.
TEST(AssetAnswer, TableWithoutThePageSkeletonAnswers500) {
    test::OwnedAssetTable assets(std::map<std::string, std::string>{{"/assets/app.js", "export {}"}});
    window::AssetSite site{&assets.table(), window::kAppOrigin, window::kContentSecurityPolicy, {}};
    const auto answer = window::answer_asset_request(site, "vrk://localhost/vb/");
    EXPECT_EQ(answer.status, 500u);
    // The message carries the normalised key, with the slashes at both ends of /vb/ gone.
    EXPECT_EQ(*answer.body, "asset not found: vb");
    EXPECT_EQ(answer.header("Content-Type"), "text/plain");
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "vrk://localhost");
}

// Checks the program's own table instead of one made in the test, and only for its page, so
// changed names of other files do not matter.
TEST(AssetAnswer, EmbeddedTableHoldsThePageSkeleton) {
    const auto& table = window::embedded_assets();
    EXPECT_GT(table.size(), 0u);
    const auto index = table.get("/index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("<!DOCTYPE html>"), std::string::npos);
}

}  // namespace
}  // namespace vrk
