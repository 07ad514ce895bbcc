// The state of one tracked-change edit: who and when, the revision numbers
// handed out and the comments made. Changing paragraphs is docx_revisions;
// writing the comments part is docx_package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/docx_tree.hpp"

namespace vrk::documents {

struct DocxComment {
    std::uint64_t id = 0;
    std::string text;  // trimmed
    bool operator==(const DocxComment&) const = default;
};

struct DocxEditor {
    std::string author;
    std::string date;  // written unchanged
    std::vector<DocxComment> comments;
    std::uint64_t revision = 0;  // the last revision number handed out
    std::uint64_t next_comment = 0;

    // `w:id="N" w:author="…" w:date="…"` of the next revision number.
    std::string revision_attrs();
    // A w:ins of the next revision number around the nodes.
    XmlNode wrap_insertion(std::vector<XmlNode> nodes);
    // Records a comment and gives its number.
    std::uint64_t add_comment(std::string_view text);
};

// The largest w:id="…" number of the text plus 100, or 100 when it has none,
// so numbers handed out next never clash with those already there.
std::uint64_t scan_w_ids(std::string_view text);

}  // namespace vrk::documents
