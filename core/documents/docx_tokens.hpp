// The flat token list of a word-processing part's XML, cut by plain byte search
// with the byte offsets of every token, so that the editor can copy untouched
// stretches of the source exactly. Building trees from the tokens is docx_tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::documents {

enum class TokenKind {
    Open,         // a start tag
    Close,        // an end tag
    SelfClosing,  // an empty-element tag
    Markup,       // "<!…" or "<?…": comments, CDATA, declarations, instructions
    Text,         // character data up to the next "<"
};

struct XmlToken {
    TokenKind kind = TokenKind::Text;
    std::string name;  // with its prefix ("w:p"); empty for Markup and Text
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
};

// Every token of the text, contiguous from 0 to its end. Any text is accepted:
// a tag left open at the end of the text becomes one token to the end.
std::vector<XmlToken> parse_xml_nodes(std::string_view text);

}  // namespace vrk::documents
