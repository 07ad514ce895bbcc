// The plain text of a workbook for a prompt: each sheet under its heading
// "Лист «name»", its first rows as lines of tab-separated cells. The format is
// told from the content, not the name: Office Open XML (xlsx, xlsm) and
// OpenDocument (ods) workbooks are read. Lines are not yet trimmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/documents/workbook.hpp"

namespace vrk::documents {

// None when the bytes are no workbook that can be opened (legacy binary .xls
// and binary .xlsb workbooks among them); otherwise the text, possibly empty.
std::optional<std::string> spreadsheet_text(std::string_view bytes);

// The text of sheets already read.
std::string workbook_text(const Workbook& workbook);

}  // namespace vrk::documents
