// A zip archive written anew in memory from an existing one: its entries
// copied with their stored (still compressed) bytes, some of them replaced by
// new content. Reading archives is zip_archive.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::documents {

// The entries (name, content) that take the place of the source's entries of
// the same name, or are added.
using ZipReplacements = std::vector<std::pair<std::string, std::string>>;

// Every entry of `source` whose name is not replaced, in central-directory
// order, copied raw (method, checksum, sizes, time and permissions kept), then
// the replacements in the order given, deflated at level 6 with the time
// 1980-01-01 00:00 and mode 0644. Errors are the zip library's own messages.
Result<std::string> rewrite_zip(std::string_view source, const ZipReplacements& replacements);

}  // namespace vrk::documents
