// Tracked changes inside paragraph trees: a range of a paragraph's text deleted
// and replaced, a paragraph mark marked inserted or deleted, new paragraphs made
// from a template, and the comment anchors around them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/docx_editor.hpp"
#include "core/documents/docx_runs.hpp"

namespace vrk::documents {

// Deletes the characters [start, end) of the paragraph's text and inserts the
// replacement after them, as tracked changes; a non-blank explanation becomes
// a comment over the change. False, with nothing changed, when the range does
// not fit the paragraph, there is nothing to do or the paragraph has no runs.
bool replace_in_paragraph(XmlNode& paragraph, std::size_t start, std::size_t end,
                          std::string_view replacement, std::string_view why, DocxEditor& editor);

// A w:r holding the pieces; a deleted run holds w:delText and w:delInstrText.
XmlNode build_run(std::string_view open_tag, const std::optional<XmlNode>& props,
                  const std::vector<RunPiece>& pieces, bool deleted);

// Appends an element `name` holding the escaped buffer to `children` and
// empties the buffer; nothing when the buffer is empty.
void flush_text(std::string_view name, std::string& buffer, std::vector<XmlNode>& children);

// Puts a revision marker ("w:ins" or "w:del") first among the properties of
// the paragraph mark.
void mark_paragraph_mark(XmlNode& paragraph, std::string_view marker, DocxEditor& editor);

// New paragraphs, one per non-blank line of `text`, shaped like the template
// and inserted as tracked changes.
std::vector<XmlNode> inserted_paragraphs(const XmlNode& template_paragraph, DocxEditor& editor,
                                         std::string_view text);

// Anchors a comment over the whole of a new paragraph.
void comment_paragraph(XmlNode& paragraph, std::uint64_t comment);

}  // namespace vrk::documents
