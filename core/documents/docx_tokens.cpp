#include "core/documents/docx_tokens.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vrk::documents {
namespace {

// Where a tag token starting at `at` ends: after the terminator of a comment,
// a CDATA section or a tag (quotes are not considered), or at the end.
std::size_t tag_end(std::string_view text, std::size_t at) {
    std::string_view terminator = ">";
    if (text.substr(at).starts_with("<!--"))
        terminator = "-->";
    else if (text.substr(at).starts_with("<![CDATA["))
        terminator = "]]>";
    const std::size_t found = text.find(terminator, at);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

// The tag name: leading "/" dropped, cut before white space, "/" or ">".
std::string tag_name(std::string_view inner) {
    while (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(inner.data());
    const auto size = static_cast<int32_t>(inner.size());
    int32_t i = 0;
    while (i < size) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (c == '/' || c == '>' || (c >= 0 && u_isUWhiteSpace(c)))
            return std::string(inner.substr(0, static_cast<std::size_t>(at)));
    }
    return std::string(inner);
}

// The length of the character that ends the text, so that the inner text of a
// tag cut off by the end of the text loses that whole character.
std::size_t last_char_length(std::string_view text) {
    std::size_t n = 1;
    while (n < text.size() && n < 4 &&
           (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

}  // namespace

std::vector<XmlToken> parse_xml_nodes(std::string_view text) {
    std::vector<XmlToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        XmlToken token;
        token.start = at;
        if (text[at] != '<') {
            const std::size_t next = text.find('<', at);
            token.end = next == std::string_view::npos ? text.size() : next;
            token.kind = TokenKind::Text;
        } else {
            token.end = tag_end(text, at);
            const std::string_view rest = text.substr(at + 1, token.end - at - 1);
            const std::string_view inner =
                rest.empty() ? rest : rest.substr(0, rest.size() - last_char_length(rest));
            if (inner.empty()) {
                token.kind = TokenKind::Open;
            } else if (inner.front() == '!' || inner.front() == '?') {
                token.kind = TokenKind::Markup;
            } else {
                if (inner.front() == '/')
                    token.kind = TokenKind::Close;
                else if (inner.back() == '/')
                    token.kind = TokenKind::SelfClosing;
                else
                    token.kind = TokenKind::Open;
                token.name = tag_name(inner);
            }
        }
        at = token.end;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace vrk::documents
