/*
 * Reads an Office Open XML workbook by following its relationships from part to part. The
 * package's own relationships name the workbook part; those of the workbook lead to the shared
 * strings and to each worksheet. read_xlsx loads the strings once, then read_sheet turns each
 * worksheet's cells into values, looking string cells up by index. Targets become archive entry
 * names as they are read, so the rest of the code uses them directly.
 */
#include "core/documents/xlsx_workbook.hpp"

#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "core/documents/xml_nodes.hpp"

namespace vrk::documents {
namespace {

constexpr std::string_view kDefaultWorkbook = "xl/workbook.xml";
// Keeps a blank text that is its element's only child; otherwise a run holding just a space would
// vanish and join its neighbours.
constexpr unsigned kXmlFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

bool parse_part(const ZipArchive& archive, std::string_view name, pugi::xml_document& document) {
    const auto part = archive.read(name);
    // One false covers both an unreadable entry and broken XML. The document holds its own copy of
    // the buffer, so it may outlive `part`.
    return part && document.load_buffer(part->data(), part->size(), kXmlFlags);
}

// Keeps the trailing slash, "xl/workbook.xml" giving "xl/", so a relative target can simply be
// appended.
std::string folder_of(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship's target as an entry name: absolute from the package root,
// or relative to the folder of the part that refers to it.
std::string resolve(std::string_view folder, std::string_view target) {
    std::vector<std::string> segments;
    const std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                                       : std::string(folder) + std::string(target);
    std::size_t at = 0;
    // The bound includes the size so that the last segment is taken too; `at` then moves one past
    // it and ends the loop.
    while (at <= joined.size()) {
        const std::size_t slash = std::min(joined.find('/', at), joined.size());
        const std::string segment = joined.substr(at, slash - at);
        if (segment == "..") {
            // "xl/" with "../docProps/app.xml" gives "docProps/app.xml". At the root ".." does
            // nothing, so a name cannot climb out of the package.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = slash + 1;
    }
    std::string name;
    for (const auto& segment : segments) name += (name.empty() ? "" : "/") + segment;
    return name;
}

struct Relationship {
    std::string type;
    std::string target;
};

// The relationships of a part by their ids; none when the part has none.
std::map<std::string, Relationship> relationships(const ZipArchive& archive,
                                                  std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string folder = folder_of(part);
    // "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels", and an empty part name to
    // "_rels/.rels", the relationships of the package itself.
    const std::string rels_name =
        folder + "_rels/" +
        std::string(slash == std::string_view::npos ? part : part.substr(slash + 1)) + ".rels";
    std::map<std::string, Relationship> found;
    pugi::xml_document document;
    if (!parse_part(archive, rels_name, document)) return found;
    // Targets are resolved against the folder of the referring part, not that of the relationships
    // file. When an id repeats, the last one counts.
    for (const auto& node : child_named(document, "Relationships").children())
        if (named(node, "Relationship"))
            found[std::string(attribute_named(node, "Id"))] = {
                std::string(attribute_named(node, "Type")),
                resolve(folder, attribute_named(node, "Target"))};
    return found;
}

std::string workbook_part(const ZipArchive& archive) {
    // Only the end of the type is compared, since the URI before it differs between transitional
    // and strict documents. Without such a relationship the usual name is assumed.
    for (const auto& [id, relationship] : relationships(archive, ""))
        if (relationship.type.ends_with("/officeDocument")) return relationship.target;
    return std::string(kDefaultWorkbook);
}

// A rich text's runs, without the phonetic guides some East Asian texts carry.
std::string rich_text(const pugi::xml_node& node) {
    std::string text;
    // A plain string has its own "t", a formatted one spreads it over "r" runs; they are joined
    // without a separator, as a run may end in the middle of a word.
    for (const auto& child : node.children()) {
        if (named(child, "t"))
            text += child.child_value();
        else if (named(child, "r"))
            text += child_named(child, "t").child_value();
    }
    return text;
}

std::vector<std::string> shared_strings(const ZipArchive& archive, const std::string& part) {
    std::vector<std::string> strings;
    pugi::xml_document document;
    if (!parse_part(archive, part, document)) return strings;
    // Cells refer to strings by position, so an empty item must be added as well, or every later
    // index would shift.
    for (const auto& item : child_named(document, "sst").children())
        if (named(item, "si")) strings.push_back(rich_text(item));
    return strings;
}

// The whole text must be a 32-bit number: an empty text, "-1", "5a" and anything above 4294967295
// give none.
std::optional<std::uint32_t> number_of(std::string_view digits) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Both are 0-based, as WorkbookSheet::put expects them.
struct CellPlace {
    std::uint32_t row, column;
};

// "AB12" as row 11, column 27; none for anything else.
std::optional<CellPlace> place_of(std::string_view reference) {
    std::uint64_t column = 0;
    std::size_t i = 0;
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z') {
        // Letters are base 26 digits from 1 to 26: "AB" is 1 * 26 + 2 = 28, so column 27 once
        // counted from 0.
        column = column * 26 + static_cast<std::uint64_t>(reference[i] - 'A' + 1);
        // This stops a long run of letters before it can overflow. The bound is looser than the
        // sheet's width; put drops the columns in between.
        if (column > kMaxSheetColumns * 26ull) return std::nullopt;
        ++i;
    }
    const auto row = number_of(reference.substr(i));
    // Row 0 is refused because the step to a 0-based row would wrap.
    if (i == 0 || !row || *row == 0) return std::nullopt;
    return CellPlace{*row - 1, static_cast<std::uint32_t>(column - 1)};
}

std::optional<CellValue> cell_value(const pugi::xml_node& cell,
                                    const std::vector<std::string>& strings) {
    const std::string_view type = attribute_named(cell, "t");
    // An inline string keeps its text under "is", so it must be handled before the missing "v" is
    // taken for an empty cell.
    if (type == "inlineStr") return CellValue(rich_text(child_named(cell, "is")));
    const pugi::xml_node v = child_named(cell, "v");
    if (!v) return std::nullopt;
    const std::string_view value = v.child_value();
    if (type == "s") {
        const auto index = number_of(value);
        // An index past the table, as when the shared strings could not be read, leaves the cell
        // empty.
        if (!index || *index >= strings.size()) return std::nullopt;
        return CellValue(strings[*index]);
    }
    if (type == "b") return CellValue(std::string(value == "1" ? "true" : "false"));
    // Here the saved text is itself the value: a formula's string, an error code or a date.
    if (type == "str" || type == "e" || type == "d") return CellValue(std::string(value));
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A value that is not a number to its last character is kept as text rather than lost or cut
    // short.
    if (error != std::errc{} || end != value.data() + value.size())
        return CellValue(std::string(value));
    return CellValue(number);
}

std::optional<WorkbookSheet> read_sheet(const ZipArchive& archive, const std::string& part,
                                        std::string name, const std::vector<std::string>& strings) {
    pugi::xml_document document;
    // Only an unreadable part gives none; a worksheet without rows comes back as an empty sheet.
    if (!parse_part(archive, part, document)) return std::nullopt;
    WorkbookSheet sheet(std::move(name));
    std::uint32_t row = 0;
    bool first_row = true;
    for (const auto& row_node :
         child_named(child_named(document, "worksheet"), "sheetData").children()) {
        if (!named(row_node, "row")) continue;
        // A row without its number follows the one before.
        const auto number = number_of(attribute_named(row_node, "r"));
        // A row numbered 5 becomes 4, and an unnumbered one after it 5. An unnumbered first row is
        // 0, and a number of 0 counts as missing.
        row = number && *number > 0 ? *number - 1 : (first_row ? 0 : row + 1);
        first_row = false;
        std::uint32_t column = 0;
        for (const auto& cell : row_node.children()) {
            if (!named(cell, "c")) continue;
            // Only the column is taken from the reference; the row is the enclosing element's. A
            // cell without a usable reference follows its neighbour: after "C7" comes column 3.
            if (const auto place = place_of(attribute_named(cell, "r"))) column = place->column;
            if (auto value = cell_value(cell, strings)) sheet.put(row, column, std::move(*value));
            // Counted for cells without a value too, since they still take up their place.
            ++column;
        }
    }
    return sheet;
}

}  // namespace

bool is_xlsx(const ZipArchive& archive) {
    // The main part need only exist here; it is first parsed in read_xlsx.
    return archive.contains(workbook_part(archive));
}

std::optional<Workbook> read_xlsx(const ZipArchive& archive) {
    const std::string part = workbook_part(archive);
    pugi::xml_document document;
    if (!parse_part(archive, part, document)) return std::nullopt;
    const auto links = relationships(archive, part);
    // The usual name serves when no relationship leads to the strings.
    std::string strings_part = "xl/sharedStrings.xml";
    for (const auto& [id, relationship] : links)
        if (relationship.type.ends_with("/sharedStrings")) strings_part = relationship.target;
    const auto strings = shared_strings(archive, strings_part);

    Workbook workbook;
    // Sheets follow the order of the workbook's own list, not that of the archive or the part
    // names.
    for (const auto& node : child_named(child_named(document, "workbook"), "sheets").children()) {
        if (!named(node, "sheet")) continue;
        const auto link = links.find(std::string(attribute_named(node, "id")));
        // Entries that are not worksheets, such as chart sheets, have another relationship type
        // and no cells to read.
        if (link == links.end() || !link->second.type.ends_with("/worksheet")) continue;
        // A worksheet that cannot be parsed is left out with its name, and the other sheets are
        // still read.
        if (auto sheet = read_sheet(archive, link->second.target,
                                    std::string(attribute_named(node, "name")), strings))
            workbook.push_back(std::move(*sheet));
    }
    return workbook;
}

}  // namespace vrk::documents
