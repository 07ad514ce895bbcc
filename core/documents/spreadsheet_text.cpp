/*
 * Opens the bytes as a zip archive, lets the matching reader build a Workbook and renders it as
 * tab-separated lines. Both formats meet in the Workbook, so workbook_text knows nothing of where
 * the cells came from.
 */
#include "core/documents/spreadsheet_text.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/documents/ods_workbook.hpp"
#include "core/documents/xlsx_workbook.hpp"
#include "core/documents/zip_archive.hpp"

namespace vrk::documents {
namespace {

// A whole number as an integer (saturating at the 64-bit bounds), any other in
// its shortest exact decimal form.
std::string number_text(double number) {
    if (std::isfinite(number) && number == std::trunc(number)) {
        // The constant is 2^63, the first double past the 64-bit range. Larger values must be
        // caught before the cast, whose result would be undefined.
        if (number >= 9.2233720368547758e18)
            return std::to_string(std::numeric_limits<std::int64_t>::max());
        if (number <= -9.2233720368547758e18)
            return std::to_string(std::numeric_limits<std::int64_t>::min());
        return std::to_string(static_cast<std::int64_t>(number));
    }
    // Fractions such as 0.1 come here, and so do infinities and NaN, which the test above keeps
    // away from the cast.
    return fmt::format("{}", number);
}

std::string cell_text(const CellValue* value) {
    if (!value) return {};
    if (const auto* number = std::get_if<double>(value)) return number_text(*number);
    return std::get<std::string>(*value);
}

}  // namespace

std::string workbook_text(const Workbook& workbook) {
    std::string out;
    for (const auto& sheet : workbook) {
        out += "Лист «" + sheet.name() + "»\n";
        const auto range = sheet.used_range();
        if (!range) continue;
        // With a first used row of 10, the last one shown is 409. The 64-bit sum and loop counter
        // cannot wrap, even for a range ending at the highest 32-bit row.
        const std::uint64_t last = std::min<std::uint64_t>(
            range->last_row, std::uint64_t{range->first_row} + kMaxSheetRows - 1);
        for (std::uint64_t row = range->first_row; row <= last; ++row) {
            std::string line;
            bool any = false;
            for (std::uint32_t column = range->first_column; column <= range->last_column;
                 ++column) {
                const std::string text =
                    cell_text(sheet.cell(static_cast<std::uint32_t>(row), column));
                // Tabs follow the column, not the content, so cells stay aligned: a row with only
                // its third column filled starts with two tabs.
                if (column != range->first_column) line += '\t';
                any = any || !text.empty();
                line += text;
            }
            // A row without any text is dropped, tabs included.
            if (any) out += line + "\n";
        }
    }
    return out;
}

std::optional<std::string> spreadsheet_text(std::string_view bytes) {
    const auto archive = ZipArchive::open(bytes);
    if (!archive) return std::nullopt;
    std::optional<Workbook> workbook;
    // The readers are not tried in turn: once the archive passes as xlsx, a failed read gives none
    // and ods is not attempted.
    if (is_xlsx(*archive))
        workbook = read_xlsx(*archive);
    else if (is_ods(*archive))
        workbook = read_ods(*archive);
    if (!workbook) return std::nullopt;
    return workbook_text(*workbook);
}

}  // namespace vrk::documents
