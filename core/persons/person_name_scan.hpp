// Finding persons by the words of their name in any order and letter case:
// the order-independent key of a name, its collapsed spelling, and the scan
// that compares the key with every stored person. When a search is worth running is the caller's rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::persons {

// The name's words of at least 2 characters, folded (lower-cased, ё as е),
// sorted in byte order and joined with one space. A one-letter initial is no
// word of the key.
std::string name_key(std::string_view name);

// The name's pieces between white space, each lower-cased, joined with one
// space: two spellings of one name that differ only in case and spacing meet.
std::string collapsed_name(std::string_view name);

inline constexpr std::string_view kPersonNamesQuery = "SELECT id, name FROM persons";

// The ids (column 0) of the rows whose name (column 1) has `target_key`, in
// row order. Unreadable rows are passed over and a failing step ends the scan
// with what was found; a statement that does not compile or bind is the
// call's error. The caller holds the store lock.
Result<std::vector<std::int64_t>> person_name_scan(store::Connection& conn, std::string_view sql,
                                                   store::Params params, std::string_view target_key);

}  // namespace vrk::persons
