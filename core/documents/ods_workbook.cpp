/*
 * Turns the "content.xml" entry of an OpenDocument package into a Workbook by walking its XML
 * tree. read_ods parses the entry, finds the spreadsheet body and opens one WorkbookSheet per
 * table; read_rows then walks the rows, asks cell_value for each cell and stores the result
 * through WorkbookSheet::put. Positions are not taken from the cells: they come from running row
 * and column counters, so repeat counts must advance them even where nothing is stored.
 */
#include "core/documents/ods_workbook.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/documents/xml_nodes.hpp"

namespace vrk::documents {
namespace {

constexpr std::string_view kContent = "content.xml";

// Falls back to 1 unless the whole attribute is a positive 32-bit number: "12" gives 12, while an
// empty text, "0", "12x" and 4294967296 all give 1. A caller can therefore add the result to a
// position without ever standing still.
std::uint32_t repeated(const pugi::xml_node& node, std::string_view attribute) {
    const std::string_view text = attribute_named(node, attribute);
    std::uint32_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc{} && end == text.data() + text.size() && count > 0 ? count : 1;
}

// The text of a paragraph: spans and links read through, "text:s" as its
// count of spaces, tabs and line breaks as such.
void paragraph_text(const pugi::xml_node& node, std::string& out) {
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (named(child, "s")) {
            // The count comes from the file, so it is capped: a claimed 5000 spaces adds 1024.
            out.append(std::min<std::uint32_t>(repeated(child, "c"), 1024), ' ');
        } else if (named(child, "tab")) {
            out += '\t';
        } else if (named(child, "line-break")) {
            out += '\n';
        } else if (child.type() == pugi::node_element && !named(child, "annotation")) {
            // An annotation is passed over with its whole subtree, so a comment pinned to the text
            // does not mix into it.
            paragraph_text(child, out);
        }
    }
}

std::string cell_text(const pugi::xml_node& cell) {
    std::string text;
    for (const auto& child : cell.children()) {
        if (!named(child, "p")) continue;
        // The break goes in only once there is text, so leading empty paragraphs vanish while
        // inner ones stay: "a", "", "b" gives "a", an empty line, "b".
        if (!text.empty()) text += '\n';
        paragraph_text(child, text);
    }
    return text;
}

// Numeric types and booleans, dates and times are read from their value attributes, not from the
// displayed paragraphs; strings and untyped cells have only the paragraphs.
std::optional<CellValue> cell_value(const pugi::xml_node& cell) {
    const std::string_view type = attribute_named(cell, "value-type");
    if (type == "float" || type == "percentage" || type == "currency") {
        const std::string_view value = attribute_named(cell, "value");
        double number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // The number must use up the whole attribute. "12,5" stops at the comma, so such a cell
        // keeps its displayed text instead of becoming 12.
        if (error == std::errc{} && end == value.data() + value.size()) return CellValue(number);
        return CellValue(cell_text(cell));
    }
    if (type == "boolean") return CellValue(std::string(attribute_named(cell, "boolean-value")));
    if (type == "date") return CellValue(std::string(attribute_named(cell, "date-value")));
    if (type == "time") return CellValue(std::string(attribute_named(cell, "time-value")));
    std::string text = cell_text(cell);
    // No value, rather than an empty text, lets read_rows recognise a row that holds nothing.
    if (text.empty()) return std::nullopt;
    return CellValue(std::move(text));
}

// Rows may stand in header, group and row-list elements; they are read in order.
void read_rows(const pugi::xml_node& parent, WorkbookSheet& sheet, std::uint64_t& row) {
    for (const auto& node : parent.children()) {
        if (named(node, "table-header-rows") || named(node, "table-row-group") ||
            named(node, "table-rows")) {
            read_rows(node, sheet, row);
            continue;
        }
        if (!named(node, "table-row")) continue;
        const std::uint32_t rows = repeated(node, "number-rows-repeated");
        bool any = false;
        // A row repeated a million times is the empty tail of the sheet; the
        // text shows no more than kMaxSheetRows rows of any sheet.
        for (std::uint32_t copy = 0; copy < std::min(rows, kMaxSheetRows); ++copy) {
            // Kept in 64 bits because summed repeat counts can pass the 32-bit rows that put
            // accepts; the loop stops there instead of wrapping round to the top of the sheet.
            const std::uint64_t at = row + copy;
            if (at > UINT32_MAX) break;
            std::uint64_t column = 0;
            for (const auto& cell : node.children()) {
                if (!named(cell, "table-cell") && !named(cell, "covered-table-cell")) continue;
                const std::uint32_t columns = repeated(cell, "number-columns-repeated");
                if (auto value = cell_value(cell)) {
                    any = true;
                    // One filled cell may claim a huge repeat count; stopping at kMaxSheetColumns
                    // bounds the loop.
                    for (std::uint32_t c = 0; c < columns && column + c < kMaxSheetColumns; ++c)
                        sheet.put(static_cast<std::uint32_t>(at),
                                  static_cast<std::uint32_t>(column + c), *value);
                }
                // Empty cells advance the column too: after an empty cell repeated 3 times, the
                // next one lands in column 3.
                column += columns;
            }
            // The copies are identical, so when the first yields no value the others are not
            // tried.
            if (!any) break;
        }
        // The full count is added, not the capped one. A row at 10 repeated 1000 times is stored
        // at 10 to 409, and the next row still stands at 1010.
        row += rows;
    }
}

}  // namespace

bool is_ods(const ZipArchive& archive) {
    return archive.contains(kContent);
}

std::optional<Workbook> read_ods(const ZipArchive& archive) {
    const auto content = archive.read(kContent);
    pugi::xml_document document;
    // The whitespace flag keeps a blank text that is its element's only child, such as a span
    // holding a single space; default parsing would drop it and join the words around it.
    if (!content || !document.load_buffer(content->data(), content->size(),
                                          pugi::parse_default | pugi::parse_ws_pcdata_single))
        return std::nullopt;
    const pugi::xml_node spreadsheet =
        child_named(child_named(child_named(document, "document-content"), "body"), "spreadsheet");
    if (!spreadsheet) return std::nullopt;
    Workbook workbook;
    for (const auto& table : spreadsheet.children()) {
        if (!named(table, "table")) continue;
        WorkbookSheet sheet{std::string(attribute_named(table, "name"))};
        std::uint64_t row = 0;
        read_rows(table, sheet, row);
        // A table without any values is kept as well, so its name still reaches the text.
        workbook.push_back(std::move(sheet));
    }
    return workbook;
}

}  // namespace vrk::documents
