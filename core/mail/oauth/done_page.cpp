/*
 * Builds the browser's final page, and the HTTP response around it, by joining constant fragments
 * with the four values of one outcome. The fragments are cut exactly where those values belong, so
 * several of them end or begin in the middle of a tag or a CSS rule, and the order of the appends
 * must follow the markup. The body is put together first because the header states its length.
 */
#include "core/mail/oauth/done_page.hpp"

#include <string_view>

namespace vrk::mail {
namespace {

// The values enter the markup and the style sheet unescaped, so they must stay constants without
// '<' or '&', and the colour must be valid CSS.
struct Outcome {
    std::string_view title;
    std::string_view colour;
    std::string_view sign;
    std::string_view text;
};

constexpr Outcome kSuccess = {
    "Готово", "#2dd4bf", "✓",
    "Вход подтверждён. Вернитесь в «Ворна Кордант» — ящик подключается, это окно можно закрыть.",
};
constexpr Outcome kFailure = {
    "Вход не завершён", "#f87171", "!", "Вернитесь в «Ворна Кордант» и попробуйте ещё раз.",
};

constexpr std::string_view kHead =
    "<!doctype html><html lang=ru><meta charset=utf-8><meta name=viewport "
    "content='width=device-width,initial-scale=1'><title>";

// Starts inside the title, after the outcome's own words, and ends inside color-mix(, where the
// outcome's colour must follow at once.
constexpr std::string_view kStyle =
    " · Ворна Кордант</title><style>:root{--bg:#f6f6f9;--card:#fff;--ink:#16161d;--muted:#6b6b7b;--line:#e6e6ee;"
    "--brand:#7c5cff;--membrane:#2dd4bf}@media (prefers-color-scheme:dark){:root{--bg:#0d0d12;--card:#17171f;"
    "--ink:#ececf3;--muted:#9a9aab;--line:#272733}}*{box-sizing:border-box}body{margin:0;min-height:100vh;"
    "display:grid;place-items:center;background:var(--bg);color:var(--ink);font:16px/1.5 -apple-system,"
    "BlinkMacSystemFont,'SF Pro Text','Segoe UI',system-ui,sans-serif;padding:24px}.card{width:min(440px,100%);"
    "padding:32px 30px;border-radius:22px;background:var(--card);border:1px solid var(--line);box-shadow:0 30px "
    "80px rgb(0 0 0/.18);text-align:center}.brand{display:flex;align-items:center;justify-content:center;gap:10px;"
    "color:var(--muted);font-weight:500;margin-bottom:22px}.brand b{color:var(--ink)}.ok{width:56px;height:56px;"
    "border-radius:50%;margin:0 auto 14px;display:grid;place-items:center;background:color-mix(in srgb,";

// The colour is appended on both sides of this piece: first as the 18% tint of the circle, then as
// the sign's full colour.
constexpr std::string_view kAfterTint = " 18%,transparent);color:";

constexpr std::string_view kAfterColour =
    ";font-size:28px;font-weight:700}h1{margin:0 0 8px;font-size:24px;letter-spacing:-.01em}p{margin:0;"
    "color:var(--muted)}</style><div class=card><div class=brand>";

// The brand mark: a ring of the brand colour with the membrane colour across it.
constexpr std::string_view kBrandMark =
    "<svg width=32 height=32 viewBox='0 0 32 32' aria-hidden=true><circle cx=16 cy=16 r=13 fill=none "
    "stroke='var(--brand)' stroke-width=4/><path d='M7 19c5-6 13-6 18 0' fill=none stroke='var(--membrane)' "
    "stroke-width=3 stroke-linecap=round/></svg>";

constexpr std::string_view kAfterMark = "<span>Ворна <b>Кордант</b></span></div><div class=ok>";

// Browsers may refuse to close a window that no script opened, so the page's text has to be enough
// without this.
constexpr std::string_view kTail =
    "</p></div><script>setTimeout(function(){try{window.close()}catch(e){}},2500)</script></html>";

}  // namespace

std::string oauth_done_page(bool success) {
    const Outcome& o = success ? kSuccess : kFailure;
    std::string body;
    body.reserve(4096);
    body.append(kHead).append(o.title).append(kStyle).append(o.colour).append(kAfterTint).append(o.colour);
    body.append(kAfterColour).append(kBrandMark).append(kAfterMark).append(o.sign);
    body.append("</div><h1>").append(o.title).append("</h1><p>").append(o.text).append(kTail);

    // Content-Length counts bytes, as size() does: the six letters of "Готово" are 12 bytes in
    // UTF-8. A count of characters would cut the page short.
    std::string response =
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(body.size()) +
        "\r\n"
        "Connection: close\r\n"
        "\r\n";
    return response + body;
}

}  // namespace vrk::mail
