// The plain text of an RTF document for a prompt: its text with paragraph and
// row breaks as lines and cells as tabs, without the font, colour, style,
// information and picture groups or any "{\*" destination. Single-byte escapes
// are read as Windows-1251, the code page Russian senders' RTF uses.
// Lines are not yet trimmed.
#pragma once

#include <string>
#include <string_view>

namespace vrk::documents {

// Never fails: bytes that are not UTF-8 are read with U+FFFD in their place.
std::string rtf_text(std::string_view bytes);

}  // namespace vrk::documents
