// Fuzzes the conversions between a letter's HTML and plain text. HTML that is
// valid UTF-8 must give text that is; and plain text turned into HTML for
// display and read back as text must keep every word it had, in order (only
// white space may change).
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/parse/html_text.hpp"
#include "core/text/unicode.hpp"
#include "fuzz/fuzz_target.hpp"

namespace vrk::fuzz {
namespace {

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_html_space(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !is_html_space(text[at])) ++at;
        if (at > start) out.push_back(text.substr(start, at - start));
    }
    return out;
}

}  // namespace

Finding html_text(std::string_view bytes) {
    const std::string text = mail::html_to_text(bytes);
    if (text::is_valid_utf8(bytes) && !text::is_valid_utf8(text)) return "valid UTF-8 HTML gave invalid UTF-8 text";

    const std::string html = mail::text_to_html(bytes);
    const std::string read_back = mail::html_to_text(html);
    if (words(read_back) != words(bytes)) return "plain text read back from its HTML lost or changed words";
    return std::nullopt;
}

}  // namespace vrk::fuzz
