#include "core/documents/docx_text.hpp"

#include "core/documents/tag_scan.hpp"
#include "core/documents/zip_archive.hpp"
#include "core/text/xml_entities.hpp"

namespace vrk::documents {
namespace {

void drop_last(std::string& out, char c) {
    if (!out.empty() && out.back() == c) out.pop_back();
}

}  // namespace

std::string docx_body_text(std::string_view document_xml) {
    std::string out;
    auto at_tag = [&out](std::string_view tag) -> TextEnd {
        const std::size_t length = tag.size();
        if (length < 3) return std::nullopt;
        // A start tag of w:t, with or without attributes; not w:tab, w:tbl or an empty <w:t/>.
        if (tag.starts_with("w:t") && tag.back() != '/' && (length == 3 || tag[3] == ' '))
            return "</w:t>";
        if (length == 3) return std::nullopt;
        if (length == 4) {
            if (tag == "/w:p" || tag == "w:br") out += '\n';
            return std::nullopt;
        }
        if (tag.starts_with("w:br")) {
            out += '\n';
        } else if (tag == "/w:tc") {
            // A cell's last paragraph ends the cell, not the line.
            drop_last(out, '\n');
            out += '\t';
        } else if (tag == "/w:tr") {
            drop_last(out, '\t');
            out += '\n';
        } else if (tag.starts_with("w:tab")) {
            // Tab-stop definitions (w:tabs) come through here too and add a tab.
            out += '\t';
        }
        return std::nullopt;
    };
    scan_tags(document_xml, at_tag,
              [&out](std::string_view text) { out += text::xml_unescape(text); });
    return out;
}

std::optional<std::string> docx_text(std::string_view bytes) {
    const auto archive = ZipArchive::open(bytes);
    if (!archive) return std::nullopt;
    const auto part = archive->read_text("word/document.xml");
    if (!part) return std::nullopt;
    return docx_body_text(*part);
}

}  // namespace vrk::documents
