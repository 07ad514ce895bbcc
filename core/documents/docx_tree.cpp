/*
 * Builds an element tree from a flat token list by recursive descent and writes such a tree back
 * as XML. Character data and start tags are stored undecoded, so writing repeats them byte for
 * byte; only node_text resolves references, and it leaves the tree unchanged. Each recursive step
 * reports the last token it used, which tells its caller where to go on.
 */
#include "core/documents/docx_tree.hpp"

#include "core/text/xml_entities.hpp"

namespace vrk::documents {
namespace {

std::string source_of(std::string_view text, const XmlToken& token) {
    return std::string(text.substr(token.start, token.end - token.start));
}

bool walk(std::string_view text, const std::vector<XmlToken>& tokens, std::size_t i,
          std::size_t depth, WalkedElement& out) {
    // The outermost element has depth 0, so 257 levels pass; one more makes every enclosing call
    // fail too, and no partial tree is returned.
    if (depth > kMaxXmlDepth) return false;
    const XmlToken& start = tokens[i];
    out.element = XmlNode{};
    out.element.kind = XmlNode::Kind::Element;
    out.element.name = start.name;
    out.element.open_tag = source_of(text, start);
    out.last = i;
    if (start.kind == TokenKind::SelfClosing) {
        out.element.self_closing = true;
        return true;
    }
    std::size_t j = i + 1;
    for (; j < tokens.size(); ++j) {
        const XmlToken& token = tokens[j];
        // The end tag's name is not compared: in <a><b></a> it closes b, and a then runs to the
        // end of the tokens.
        if (token.kind == TokenKind::Close) {
            out.last = j;
            return true;
        }
        if (token.kind == TokenKind::Markup || token.kind == TokenKind::Text) {
            out.element.children.push_back(XmlNode::raw_text(source_of(text, token)));
            continue;
        }
        WalkedElement child;
        if (!walk(text, tokens, j, depth + 1, child)) return false;
        out.element.children.push_back(std::move(child.element));
        // The loop's ++j steps past the child's end tag. For <a><b>x</b></a>, b starts at token 1
        // and ends at 3, so a resumes at 4.
        j = child.last;
    }
    out.last = tokens.size() - 1;
    return true;
}

}  // namespace

XmlNode XmlNode::raw_text(std::string text) {
    XmlNode node;
    node.kind = Kind::Raw;
    node.raw = std::move(text);
    return node;
}

XmlNode XmlNode::empty_element(std::string name, std::string tag) {
    XmlNode node;
    node.kind = Kind::Element;
    node.name = std::move(name);
    node.open_tag = std::move(tag);
    // The tag passed in has to be complete, "/>" included, because write_node adds nothing after
    // it.
    node.self_closing = true;
    return node;
}

XmlNode xml_element(std::string name, std::string open_tag, std::vector<XmlNode> children) {
    XmlNode node;
    node.kind = XmlNode::Kind::Element;
    node.name = std::move(name);
    node.open_tag = std::move(open_tag);
    node.children = std::move(children);
    return node;
}

std::optional<WalkedElement> docx_walk_nodes(std::string_view text,
                                             const std::vector<XmlToken>& tokens, std::size_t i) {
    WalkedElement out;
    if (!walk(text, tokens, i, 0, out)) return std::nullopt;
    return out;
}

std::string node_text(const XmlNode& node) {
    if (!node.is_element()) return text::decode_xml_references(node.raw);
    std::string out;
    for (const XmlNode& child : node.children) out += node_text(child);
    return out;
}

void write_node(const XmlNode& node, std::string& out) {
    if (!node.is_element()) {
        out += node.raw;
        return;
    }
    out += node.open_tag;
    if (node.self_closing) return;
    for (const XmlNode& child : node.children) write_node(child, out);
    out += "</";
    out += node.name;
    out += '>';
}

}  // namespace vrk::documents
