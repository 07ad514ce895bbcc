// The browser's page at the end of an OAuth sign-in and the PKCE challenge of
// the sign-in.
#include <gtest/gtest.h>

#include "core/mail/oauth/done_page.hpp"
#include "core/mail/oauth/pkce_challenge.hpp"

namespace vrk::mail {
namespace {

TEST(OauthDonePage, WholeResponseWithByteLength) {
    // Both outcomes answer 200 with the same headers; only the body tells success from failure.
    for (const bool success : {true, false}) {
        const std::string response = oauth_done_page(success);
        const std::size_t split = response.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        const std::string body = response.substr(split + 4);
        EXPECT_EQ(response.substr(0, split + 4),
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(body.starts_with("<!doctype html><html lang=ru><meta charset=utf-8>"));
        EXPECT_TRUE(body.ends_with("</script></html>"));
        EXPECT_NE(body.find("aria-hidden"), std::string::npos);
        if (success) {
            EXPECT_NE(body.find("<title>Готово · Ворна Кордант</title>"), std::string::npos);
            EXPECT_NE(body.find("color-mix(in srgb,#2dd4bf 18%,transparent);color:#2dd4bf;"), std::string::npos);
            EXPECT_NE(body.find("<div class=ok>✓</div><h1>Готово</h1><p>Вход подтверждён."), std::string::npos);
        } else {
            EXPECT_NE(body.find("<h1>Вход не завершён</h1><p>Вернитесь в «Ворна Кордант» и попробуйте ещё раз.</p>"),
                      std::string::npos);
            // The failed page has its own accent colour in place of the one used for success.
            EXPECT_NE(body.find("#f87171"), std::string::npos);
        }
    }
}

TEST(PkceChallenge, IsTheUrlSafeSha256OfTheVerifier) {
    // SHA-256("abc") = ba7816bf…f20015ad, whose base64 holds both "+" and "/".
    EXPECT_EQ(pkce_challenge("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    // A SHA-256 digest has 32 bytes whatever the input, even an empty one. That makes 44
    // characters of base64, the last of them "=", and without this padding 43 remain.
    EXPECT_EQ(pkce_challenge("").size(), 43u);
}

}  // namespace
}  // namespace vrk::mail
