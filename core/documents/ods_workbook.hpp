// Reading an OpenDocument spreadsheet (ods) into its sheets: the tables of
// "content.xml", with repeated rows and cells counted, not copied. Formulas
// are not evaluated: a cell gives the value last saved with it.
#pragma once

#include <optional>

#include "core/documents/workbook.hpp"
#include "core/documents/zip_archive.hpp"

namespace vrk::documents {

// Whether the archive is an OpenDocument package; only read_ods tells
// whether it holds a spreadsheet.
bool is_ods(const ZipArchive& archive);

// None when "content.xml" cannot be read or holds no spreadsheet.
std::optional<Workbook> read_ods(const ZipArchive& archive);

}  // namespace vrk::documents
