// Bytes of a letter in a named charset turned into UTF-8 text, for bodies and
// for the encoded words of headers. Never fails: what cannot be read becomes
// U+FFFD, and an unknown charset leaves the bytes to be read as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// The bytes converted from `charset` (any name or alias ICU or GMime knows).
std::string text_in_charset(std::string_view bytes, std::string_view charset);

// Raw 8-bit header text, written without any charset: UTF-8 when it is valid
// UTF-8, else the Windows Cyrillic code page our correspondents' older mailers use.
std::string unlabelled_header_text(std::string_view bytes);

// The charset tried for such text when it is not UTF-8, by us and by GMime.
inline constexpr const char* kUnlabelledHeaderCharset = "windows-1251";

}  // namespace vrk::mail
