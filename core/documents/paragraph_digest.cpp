/*
 * Renders the non-blank paragraphs as numbered lines, adding each to the digest while the running
 * character count stays within the budget.
 */
#include "core/documents/paragraph_digest.hpp"

#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::documents {

FragmentsDigest doc_fragments_digest(const std::vector<DocParagraph>& paragraphs,
                                     std::size_t budget) {
    FragmentsDigest digest;
    std::size_t length = 0;
    for (const DocParagraph& paragraph : paragraphs) {
        if (text::trim(paragraph.text).empty()) continue;
        std::string line = "[" + std::to_string(paragraph.number) + "]";
        if (paragraph.in_table) line += " (таблица)";
        line += ' ';
        line += text::replace_all(paragraph.text, "\n", " / ");
        line += '\n';
        const std::size_t chars = text::char_count(line);
        // Lines go in whole or not at all. With a budget of 20 and 15 used, a line of 6 sets `cut`
        // and ends the digest, even if a later one would fit.
        if (length + chars > budget) {
            digest.cut = true;
            break;
        }
        length += chars;
        digest.text += line;
    }
    return digest;
}

}  // namespace vrk::documents
