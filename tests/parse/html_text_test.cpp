/*
 * Checks the conversion between HTML and plain text in both directions, each row or call being a
 * whole input with its exact result.
 */
#include "core/mail/parse/html_text.hpp"

#include <gtest/gtest.h>

namespace vrk::mail {
namespace {

TEST(HtmlText, HtmlToText) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Line breaks collapse by position: four at the start vanish, while four between a and b leave
    // one blank line. An unknown entity stays as written, but &#0; becomes the replacement
    // character.
    const Case cases[] = {
        {"<p>Первый</p><p>Второй<br/>третий</p>", "Первый\nВторой\nтретий"},
        {"<div>  много \n\t пробелов  </div>", "много пробелов"},
        {"<script>alert('<p>x</p>')</script><STYLE>p{}</STYLE>текст", "текст"},
        {"<!-- скрыто <p> -->видно", "видно"},
        {"&laquo;Ромашка&raquo; &amp; &#1050;&#x43E; &copy; &bogus; &#0;", "«Ромашка» & Ко © &bogus; \uFFFD"},
        {"<a href=\"x>y\" title='a>b'>ссылка</a>", "ссылка"},
        {"<pre>a\n  b</pre>c", "a\n  b\nc"},
        {"<table><tr><td>1</td><td>2</td></tr></table>", "1 2"},
        {"a < b и 3<4", "a < b и 3<4"},
        {"обрыв <a href=\"x", "обрыв"},
        {"<br><br><br><br>x", "x"},
        {"a<br><br><br><br>b", "a\n\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

TEST(HtmlText, TextToHtml) {
    // Both \r\n and a bare \n become <br> and one \n.
    EXPECT_EQ(text_to_html("a < b & \"c\"\r\nстрока\nконец"), "a &lt; b &amp; &quot;c&quot;<br>\nстрока<br>\nконец");
}

}  // namespace
}  // namespace vrk::mail
