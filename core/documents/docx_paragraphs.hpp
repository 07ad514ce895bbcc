// The numbered paragraphs of a word-processing document: the index of the
// top-level w:p spans of "word/document.xml", which fixes the numbers every edit
// plan uses, and the reader that turns a docx into paragraph texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/docx_tree.hpp"
#include "core/error/result.hpp"

namespace vrk::documents {

struct ParaSpan {
    std::size_t start = 0;  // the "<" of the paragraph's start tag
    std::size_t end = 0;    // just after its end tag (or its empty-element tag)
    bool in_table = false;  // inside a w:tc at any depth
};

struct DocIndex {
    std::string text;
    std::vector<ParaSpan> spans;  // paragraph N is spans[N - 1]
};

// Never fails on malformed XML, only on nesting deeper than kMaxXmlDepth.
Result<DocIndex> index_paragraphs(std::string text);

// The element tree of the paragraph at 0-based position k; k must be below the
// number of spans.
XmlNode paragraph_tree(const DocIndex& index, std::size_t k);

struct DocParagraph {
    std::string text;          // visible text; line breaks and tabs as "\n" and "\t"
    std::uint64_t number = 0;  // 1-based, empty paragraphs counted
    bool in_table = false;
    bool operator==(const DocParagraph&) const = default;
};

// Every paragraph of the body of a docx, empty ones included.
Result<std::vector<DocParagraph>> docx_paragraphs(std::string_view docx);

}  // namespace vrk::documents
