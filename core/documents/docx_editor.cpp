/*
 * Hands out the revision and comment numbers used by one tracked edit, and finds a starting point
 * above the numbers a part already holds. The counters live in the editor, so one editor has to
 * serve a whole edit for its numbers to stay distinct.
 */
#include "core/documents/docx_editor.hpp"

#include <charconv>

#include "core/text/xml_entities.hpp"

namespace vrk::documents {

std::string DocxEditor::revision_attrs() {
    // Counts up before writing, so a counter at 1112 gives 1113.
    ++revision;
    return "w:id=\"" + std::to_string(revision) + "\" w:author=\"" + text::xml_escape(author) +
           "\" w:date=\"" + date + "\"";
}

XmlNode DocxEditor::wrap_insertion(std::vector<XmlNode> nodes) {
    return xml_element("w:ins", "<w:ins " + revision_attrs() + ">", std::move(nodes));
}

std::uint64_t DocxEditor::add_comment(std::string_view text) {
    const std::uint64_t id = next_comment++;
    comments.push_back({id, std::string(text)});
    return id;
}

std::uint64_t scan_w_ids(std::string_view text) {
    static constexpr std::string_view kMark = "w:id=\"";
    std::uint64_t largest = 0;
    bool any = false;
    for (std::size_t at = text.find(kMark); at != std::string_view::npos;
         at = text.find(kMark, at + 1)) {
        const std::size_t from = at + kMark.size();
        const std::size_t to = text.find('"', from);
        if (to == std::string_view::npos) continue;
        std::string_view value = text.substr(from, to - from);
        // std::from_chars takes no plus sign, so one is removed first; a value with anything but
        // digits after that is passed over.
        if (value.starts_with('+')) value.remove_prefix(1);
        std::uint64_t number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || error != std::errc() || end != value.data() + value.size()) continue;
        if (!any || number > largest) largest = number;
        any = true;
    }
    // Ids 7 and 12 give 112.
    return any ? largest + 100 : 100;
}

}  // namespace vrk::documents
