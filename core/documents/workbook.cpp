/*
 * Stores cells sparsely by row and column and keeps the used range beside them, which put widens
 * as cells arrive.
 */
#include "core/documents/workbook.hpp"

#include <algorithm>

namespace vrk::documents {

void WorkbookSheet::put(std::uint32_t row, std::uint32_t column, CellValue value) {
    if (const auto* text = std::get_if<std::string>(&value); text && text->empty()) return;
    // Returning before the range is touched keeps a far-off column from widening it, which bounds
    // a walk across the range.
    if (column >= kMaxSheetColumns) return;
    if (!range_) {
        range_ = Range{row, row, column, column};
    } else {
        // first_row is lowered before the distance check below, so that subtraction cannot wrap.
        range_->first_row = std::min(range_->first_row, row);
        range_->last_row = std::max(range_->last_row, row);
        range_->first_column = std::min(range_->first_column, column);
        range_->last_column = std::max(range_->last_column, column);
    }
    // Rows the text never shows are not kept: a sheet may hold a million.
    if (row - range_->first_row >= kMaxSheetRows) return;
    // A second value for the same place replaces the first.
    cells_.insert_or_assign({row, column}, std::move(value));
}

std::optional<WorkbookSheet::Range> WorkbookSheet::used_range() const {
    return range_;
}

const CellValue* WorkbookSheet::cell(std::uint32_t row, std::uint32_t column) const {
    const auto found = cells_.find({row, column});
    return found == cells_.end() ? nullptr : &found->second;
}

}  // namespace vrk::documents
