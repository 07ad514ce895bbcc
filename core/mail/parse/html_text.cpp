// A single forward scan, never a DOM: letters arrive with broken markup, and a
// truncated letter ends inside a tag. Whatever cannot be read as markup is
// kept as text; an unclosed tag or comment ends the document.
#include "core/mail/parse/html_text.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

#include <array>
#include <cstdint>

namespace vrk::mail {
namespace {

// How many blank lines may stand in a row: line_break() adds a newline while at most this many
// already end the text, so a run of br tags stops at two newlines.
constexpr std::size_t kMaxBlankLines = 1;

// A code of 0 marks a reference that is recognised but writes nothing: "&shy;" vanishes instead of
// staying in the text as written.
struct NamedReference {
    std::string_view name;
    char32_t code;
};

// The references letters use in practice; any other stays as written.
constexpr std::array<NamedReference, 40> kNamedReferences = {{
    {"amp", U'&'},       {"lt", U'<'},        {"gt", U'>'},        {"quot", U'"'},      {"apos", U'\''},
    {"nbsp", U' '},      {"ensp", U' '},      {"emsp", U' '},      {"thinsp", U' '},    {"shy", 0},
    {"zwnj", 0},         {"zwj", 0},          {"laquo", U'«'},     {"raquo", U'»'},     {"lsquo", U'‘'},
    {"rsquo", U'’'},     {"sbquo", U'‚'},     {"ldquo", U'“'},     {"rdquo", U'”'},     {"bdquo", U'„'},
    {"ndash", U'–'},     {"mdash", U'—'},     {"hellip", U'…'},    {"bull", U'•'},      {"middot", U'·'},
    {"copy", U'©'},      {"reg", U'®'},       {"trade", U'™'},     {"euro", U'€'},      {"pound", U'£'},
    {"yen", U'¥'},       {"cent", U'¢'},      {"sect", U'§'},      {"deg", U'°'},       {"plusmn", U'±'},
    {"times", U'×'},     {"divide", U'÷'},    {"para", U'¶'},      {"numero", U'№'},    {"rarr", U'→'},
}};

// Opening and closing tags of these both end the current line. Names must be lower case, as
// html_to_text() lower-cases a tag name before the lookup; table cells are handled apart, so that
// a row stays on one line.
constexpr std::array<std::string_view, 31> kBlockElements = {
    "address", "article", "aside",  "blockquote", "caption", "center", "dd",  "div",  "dl",      "dt",  "fieldset",
    "figure",  "footer",  "form",   "h1",         "h2",      "h3",     "h4",  "h5",   "h6",      "header", "hr",
    "li",      "main",    "nav",    "ol",         "p",       "pre",    "section", "table", "tr",
};

// Elements whose content is not text for the reader.
constexpr std::array<std::string_view, 3> kSkippedElements = {"script", "style", "title"};

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    for (auto n : names)
        if (n == name) return true;
    return false;
}

// Decodes the character reference at `at` (which holds "&"), appending its
// character; answers where the text goes on, or `at` when it is no reference.
std::size_t decode_reference(std::string_view html, std::size_t at, std::string& out) {
    std::size_t i = at + 1;
    if (i < html.size() && html[i] == '#') {
        ++i;
        const bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
        if (hex) ++i;
        const std::size_t digits_start = i;
        std::uint32_t code = 0;
        // At most eight digits are read, so the 32-bit code cannot overflow: eight hex digits
        // reach 0xFFFFFFFF at most, eight decimal ones 99999999.
        while (i < html.size() && i - digits_start < 8) {
            const char c = html[i];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && text::ascii_lower(c) >= 'a' && text::ascii_lower(c) <= 'f') digit = text::ascii_lower(c) - 'a' + 10;
            else break;
            // For "&#x41;" the code goes 0, 4, then 4 * 16 + 1 = 65, the letter A.
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            ++i;
        }
        // Without a digit, as in "&#;", this is no reference and the caller keeps the "&" as text.
        if (i == digits_start) return at;
        // The semicolon is optional after a number; a named reference below must have it.
        if (i < html.size() && html[i] == ';') ++i;
        // Zero, surrogates and values past the last code point become the replacement character,
        // so that neither a NUL nor invalid UTF-8 is appended here.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        text::append_utf8(out, code);
        return i;
    }
    const std::size_t name_start = i;
    while (i < html.size() && i - name_start < 16 && is_ascii_alnum(html[i])) ++i;
    // Requiring the semicolon keeps ordinary text such as "AT&T" or a link's "?a=1&copy=2" as
    // written.
    if (i == name_start || i >= html.size() || html[i] != ';') return at;
    const std::string_view name = html.substr(name_start, i - name_start);
    for (const auto& reference : kNamedReferences) {
        if (reference.name != name) continue;
        if (reference.code != 0) text::append_utf8(out, reference.code);
        return i + 1;
    }
    return at;
}

// The plain text being built: white space is collapsed lazily, so a blank is
// written only between two pieces of text on one line.
class PlainText {
public:
    void blank() { pending_blank_ = true; }

    // The owed blank is written only after something on the same line: at the start of the text or
    // after a newline it is forgotten.
    void text(std::string_view piece) {
        if (pending_blank_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
        pending_blank_ = false;
        out_ += piece;
    }

    // Settles the owed blank first, so that a character the caller appends directly lands after
    // it: for "a &lt;" the blank is written before the "<".
    std::string& raw() {
        text({});
        return out_;
    }

    // Trailing blanks go first, since a blank between two newlines would hide the earlier one from
    // the count below. A break before any text is ignored.
    void line_break() {
        pending_blank_ = false;
        drop_trailing_blanks();
        std::size_t breaks = 0;
        while (breaks < out_.size() && out_[out_.size() - 1 - breaks] == '\n') ++breaks;
        // After "a" the count is 0, then 1, and both calls append; the third finds 2 and adds
        // nothing.
        if (breaks <= kMaxBlankLines && !out_.empty()) out_ += '\n';
    }

    // Only makes sure that a new line has begun, so adjacent or nested blocks, such as a closing
    // div followed by an opening p, give one newline and no blank line.
    void block_break() {
        pending_blank_ = false;
        drop_trailing_blanks();
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    }

    // Moves the text out, so this must be the last call on the object.
    std::string finish() {
        while (!out_.empty() && is_html_space(out_.back())) out_.pop_back();
        return std::move(out_);
    }

private:
    void drop_trailing_blanks() {
        while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t')) out_.pop_back();
    }

    std::string out_;
    bool pending_blank_ = false;
};

// Where the tag opened at `at` ends (just past its ">"), skipping quoted
// attribute values; an unmatched quote falls back to the first ">".
std::size_t tag_end(std::string_view html, std::size_t from) {
    std::size_t i = from;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>') return i + 1;
        // A ">" inside a quoted attribute value does not end the tag, so the scan jumps past the
        // closing quote.
        if (c == '"' || c == '\'') {
            const std::size_t close = html.find(c, i + 1);
            if (close == std::string_view::npos) {
                const std::size_t gt = html.find('>', i + 1);
                return gt == std::string_view::npos ? html.size() : gt + 1;
            }
            i = close + 1;
            continue;
        }
        ++i;
    }
    return html.size();
}

// Finds "</name" without regard to ASCII case from `from`.
std::size_t find_closing(std::string_view html, std::string_view name, std::size_t from) {
    for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
        // Too few characters are left for the name, here and at every later position, so the
        // search can stop; this also keeps the indexing below in range.
        if (html.size() - i - 2 < name.size()) return std::string_view::npos;
        bool same = true;
        // Only the document's side is lower-cased, so the caller must pass the name in lower case.
        for (std::size_t k = 0; k < name.size() && same; ++k) same = text::ascii_lower(html[i + 2 + k]) == name[k];
        if (same) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::string html_to_text(std::string_view html) {
    PlainText out;
    // How many pre elements are open; white space is collapsed only at 0.
    int preformatted = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<' && i + 1 < html.size()) {
            const char next = html[i + 1];
            if (next == '!' || next == '?') {
                if (html.substr(i, 4) == "<!--") {
                    const std::size_t close = html.find("-->", i + 4);
                    i = close == std::string_view::npos ? html.size() : close + 3;
                } else {
                    i = tag_end(html, i + 2);
                }
                continue;
            }
            const bool closing = next == '/';
            const std::size_t name_start = i + (closing ? 2 : 1);
            std::size_t name_end = name_start;
            std::string name;
            while (name_end < html.size() && is_ascii_alnum(html[name_end])) name += text::ascii_lower(html[name_end++]);
            // A name must start with a letter, so "a < b" and "<3" hold no tag: control falls
            // through and the "<" is written as text.
            if (!name.empty() && is_ascii_alpha(name.front())) {
                i = tag_end(html, name_end);
                const bool self_closing = i >= 2 && html[i - 2] == '/';
                // A closing or self-closed tag has no content after it to skip. Otherwise
                // everything up to the matching closing tag is dropped, or the rest of the
                // document when there is none.
                if (!closing && !self_closing && one_of(name, kSkippedElements)) {
                    const std::size_t close = find_closing(html, name, i);
                    i = close == std::string_view::npos ? html.size() : tag_end(html, close + 2);
                } else if (name == "br") {
                    out.line_break();
                } else if (name == "td" || name == "th") {
                    // Cells are parted by one blank however many cell tags meet: two cells "a" and
                    // "b" read "a b".
                    out.blank();
                } else if (one_of(name, kBlockElements)) {
                    // A stray closing tag must not take the depth below zero, because any value
                    // but 0 turns the collapsing of white space off.
                    if (name == "pre") preformatted += closing ? (preformatted > 0 ? -1 : 0) : 1;
                    out.block_break();
                }
                // Other tags leave no trace, not even a blank, so a word partly in bold stays one
                // word.
                continue;
            }
        }
        if (c == '&') {
            // The decoded character goes straight to the output and is not scanned again, so
            // "&lt;b&gt;" gives the text "<b>", not a tag. When nothing was decoded, the "&" is
            // written as an ordinary character below.
            const std::size_t after = decode_reference(html, i, out.raw());
            if (after != i) {
                i = after;
                continue;
            }
        }
        if (is_html_space(c) && preformatted == 0) {
            out.blank();
        } else if (c == '\n') {
            // Reached only inside pre, where a newline is a real break; "\r" is dropped there, so
            // CRLF gives one break.
            out.line_break();
        } else if (c != '\r') {
            // Bytes are copied one at a time; the markup tests look for ASCII characters only, so
            // multi-byte UTF-8 sequences pass through whole.
            out.text(html.substr(i, 1));
        }
        ++i;
    }
    return out.finish();
}

std::string text_to_html(std::string_view text) {
    std::string html;
    // Leaves room for some growth by escapes; a text that needs more only reallocates.
    html.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (const char c = text[i]) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            case '\r':
                // CRLF is one break, and so is a lone "\r": "a\r\nb" gives a single br between a
                // and b.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                html += "<br>\n";
                break;
            case '\n': html += "<br>\n"; break;
            default: html += c;
        }
    }
    return html;
}

}  // namespace vrk::mail
