#include "core/documents/docx_paragraphs.hpp"

#include <algorithm>

#include "core/documents/docx_package.hpp"
#include "core/documents/docx_runs.hpp"

namespace vrk::documents {
namespace {

bool inside_cell(const std::vector<std::string>& open) {
    return std::find(open.begin(), open.end(), "w:tc") != open.end();
}

// An end tag closes the nearest open element of its name and whatever was left
// open inside it; a stray one changes nothing.
void close_element(std::vector<std::string>& open, const std::string& name) {
    for (std::size_t i = open.size(); i-- > 0;) {
        if (open[i] == name) {
            open.resize(i);
            return;
        }
    }
}

}  // namespace

Result<DocIndex> index_paragraphs(std::string text) {
    DocIndex index;
    const std::vector<XmlToken> tokens = parse_xml_nodes(text);
    std::vector<std::string> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const XmlToken& token = tokens[i];
        if (token.kind == TokenKind::Open && token.name == "w:p") {
            // The whole paragraph is walked so that paragraphs of its text
            // boxes stay part of it and the depth limit is met once, here.
            auto walked = docx_walk_nodes(text, tokens, i);
            if (!walked)
                return CoreError::other("документ вложен слишком глубоко, его не прочитать");
            index.spans.push_back({token.start, tokens[walked->last].end, inside_cell(open)});
            i = walked->last;
        } else if (token.kind == TokenKind::SelfClosing && token.name == "w:p") {
            index.spans.push_back({token.start, token.end, inside_cell(open)});
        } else if (token.kind == TokenKind::Open) {
            open.push_back(token.name);
        } else if (token.kind == TokenKind::Close) {
            close_element(open, token.name);
        }
    }
    index.text = std::move(text);
    return index;
}

XmlNode paragraph_tree(const DocIndex& index, std::size_t k) {
    const ParaSpan& span = index.spans[k];
    const std::string_view source =
        std::string_view(index.text).substr(span.start, span.end - span.start);
    const std::vector<XmlToken> tokens = parse_xml_nodes(source);
    // The span was walked within the depth limit when it was indexed.
    return docx_walk_nodes(source, tokens, 0)->element;
}

Result<std::vector<DocParagraph>> docx_paragraphs(std::string_view docx) {
    VRK_TRY_ASSIGN(std::string document, read_docx_document(docx));
    VRK_TRY_ASSIGN(DocIndex index, index_paragraphs(std::move(document)));
    std::vector<DocParagraph> paragraphs;
    paragraphs.reserve(index.spans.size());
    for (std::size_t k = 0; k < index.spans.size(); ++k)
        paragraphs.push_back(
            {runs_text(paragraph_runs(paragraph_tree(index, k))), k + 1, index.spans[k].in_table});
    return paragraphs;
}

}  // namespace vrk::documents
