// A workbook's sheets as the spreadsheet readers hand them to the text
// renderer: the name of each readable sheet and its non-empty cells. Reading
// the file formats is xlsx_workbook's and ods_workbook's; the text is
// spreadsheet_text's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vrk::documents {

// Only so many rows of a sheet reach the text, counted from its first used row.
inline constexpr std::uint32_t kMaxSheetRows = 400;
// Past the widest sheet the common spreadsheet programs allow, a column is a
// damaged or hostile file's.
inline constexpr std::uint32_t kMaxSheetColumns = 16'384;

// A number, or the text the cell shows (a string, or the display form of a
// boolean, a date or an error).
using CellValue = std::variant<double, std::string>;

class WorkbookSheet {
  public:
    explicit WorkbookSheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // Keeps a cell (0-based row and column); a row beyond kMaxSheetRows from
    // the first used row, or a column beyond kMaxSheetColumns, counts only
    // towards the used range, and an empty text is no cell at all.
    void put(std::uint32_t row, std::uint32_t column, CellValue value);

    // The used range's first and last row and column; none for an empty sheet.
    struct Range {
        std::uint32_t first_row, last_row, first_column, last_column;
    };
    std::optional<Range> used_range() const;

    const CellValue* cell(std::uint32_t row, std::uint32_t column) const;

  private:
    std::string name_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, CellValue> cells_;
    std::optional<Range> range_;
};

using Workbook = std::vector<WorkbookSheet>;

}  // namespace vrk::documents
