// Reading an Office Open XML workbook (xlsx, xlsm) into its sheets: the
// workbook part and its relationships, the shared strings and each worksheet's
// cells. Formulas are not evaluated: a cell gives the value last saved with it.
#pragma once

#include <optional>

#include "core/documents/workbook.hpp"
#include "core/documents/zip_archive.hpp"

namespace vrk::documents {

// Whether the archive is such a workbook at all.
bool is_xlsx(const ZipArchive& archive);

// None when the workbook part cannot be read; a worksheet that cannot be read
// is left out, and chart sheets have no cells to give.
std::optional<Workbook> read_xlsx(const ZipArchive& archive);

}  // namespace vrk::documents
