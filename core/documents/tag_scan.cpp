/*
 * Walks from one "<" to the next ">" and lets the two callbacks decide what the tags and texts
 * mean.
 */
#include "core/documents/tag_scan.hpp"

#include <algorithm>

namespace vrk::documents {

void scan_tags(std::string_view xml, const std::function<TextEnd(std::string_view tag)>& at_tag,
               const std::function<void(std::string_view text)>& at_text) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string_view::npos) return;
        const std::size_t close = xml.find('>', open + 1);
        if (close == std::string_view::npos) return;
        at = close + 1;
        const TextEnd end_tag = at_tag(xml.substr(open + 1, close - open - 1));
        if (!end_tag) continue;
        // A missing end tag gives npos, which becomes the end of the part; the rest is handed over
        // and the next search ends the scan.
        const std::size_t end = std::min(xml.find(*end_tag, at), xml.size());
        at_text(xml.substr(at, end - at));
        at = end;
    }
}

}  // namespace vrk::documents
