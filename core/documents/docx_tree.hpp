// The element tree of one piece of a word-processing part (a paragraph), built
// from its tokens with start tags and character data kept verbatim, and written
// back. Only the pieces an edit touches become trees; the rest stays text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/docx_tokens.hpp"

namespace vrk::documents {

// Received documents may nest without end; deeper than this a piece is refused
// instead of exhausting the stack of every walk over its tree.
inline constexpr std::size_t kMaxXmlDepth = 256;

struct XmlNode {
    enum class Kind { Element, Raw };
    Kind kind = Kind::Raw;
    std::string name;      // Element
    std::string open_tag;  // Element: the start tag exactly as in the source
    std::vector<XmlNode> children;
    bool self_closing = false;
    std::string raw;  // Raw: character data or one markup token, undecoded

    bool is_element() const { return kind == Kind::Element; }
    bool is_element(std::string_view n) const { return kind == Kind::Element && name == n; }
    static XmlNode raw_text(std::string text);
    static XmlNode empty_element(std::string name, std::string tag);
    bool operator==(const XmlNode&) const = default;
};

// An element with that name, start tag and children, not self-closing.
XmlNode xml_element(std::string name, std::string open_tag, std::vector<XmlNode> children);

struct WalkedElement {
    XmlNode element;
    std::size_t last = 0;  // index of the last token the element used
};

// The element that begins at token `i` (an Open or SelfClosing token). Any end
// tag closes the innermost element; running out of tokens closes them all.
// None when the element nests deeper than kMaxXmlDepth.
std::optional<WalkedElement> docx_walk_nodes(std::string_view text,
                                             const std::vector<XmlToken>& tokens, std::size_t i);

// The decoded text of a node: entity and character references resolved in its
// character data, the texts of an element's children joined.
std::string node_text(const XmlNode& node);

// Appends the XML of a node: raw text and start tags verbatim, end tags made
// from the element names.
void write_node(const XmlNode& node, std::string& out);

}  // namespace vrk::documents
