// Unicode helpers shared by every subsystem that folds, trims or cuts text.
// Texts are UTF-8; invalid bytes are passed through as they are, never dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::text {

// Full Unicode lower-casing (locale-independent).
std::string to_lower(std::string_view s);

// Full Unicode upper-casing (locale-independent).
std::string to_upper(std::string_view s);

// The text with its first character upper-cased (which may yield several characters).
std::string upper_first(std::string_view s);

// Removes Unicode white space from both ends.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// The text without any of its Unicode white-space characters, wherever they stand.
std::string remove_white_space(std::string_view s);

// The maximal runs of characters between Unicode white space, as views of the text.
std::vector<std::string_view> white_space_pieces(std::string_view s);

// The first `count` characters (code points) of the text.
std::string_view prefix_chars(std::string_view s, std::size_t count);

// Number of characters (code points).
std::size_t char_count(std::string_view s);

// Appends the code point as UTF-8 (one to four bytes).
void append_utf8(std::string& out, char32_t c);

// The code points of the text, for work that counts positions in characters;
// a malformed byte sequence gives U+FFFD.
std::u32string code_points(std::string_view s);

// The code points as UTF-8.
std::string utf8_of(std::u32string_view s);

// The bytes with each malformed UTF-8 sequence replaced by U+FFFD, so text read
// from letters, servers or old rows can always be written as valid JSON.
std::string repair_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8; on failure `error` says where, in the
// words "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
bool is_valid_utf8(std::string_view s, std::string* error = nullptr);

}  // namespace vrk::text
