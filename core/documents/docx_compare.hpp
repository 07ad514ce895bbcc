// Two versions of a word-processing document compared paragraph by paragraph,
// and the differences written into the older one as tracked changes. No model
// is asked: the matching is a longest common subsequence and word similarity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}  // namespace vrk::json

namespace vrk::documents {

struct VersionChange {
    std::string kind;     // "changed", "removed" or "added"
    std::uint64_t p = 0;  // the base paragraph; for "added" the one it follows (0: before all)
    std::string old_text;
    std::string new_text;
    bool operator==(const VersionChange&) const = default;
};

// {"kind", "p", "old", "new"}.
void write_json(json::Writer& w, const VersionChange& change);

struct VersionComparison {
    std::vector<VersionChange> changes;
    std::string docx;  // the base document with the changes tracked
};

Result<VersionComparison> compare_docx_versions(std::string_view base, std::string_view changed,
                                                std::string_view author, std::string_view date);

// The index pairs of one longest common subsequence, increasing in both.
std::vector<std::pair<std::size_t, std::size_t>> lcs_pairs(const std::vector<std::string>& a,
                                                           const std::vector<std::string>& b);

// 2k / (words of a + words of b), k the common subsequence of the words; 0 when
// either has no word.
double paragraph_similarity(std::string_view a, std::string_view b);

// White-space runs collapsed to one space, none at the ends.
std::string normalize_spaces(std::string_view text);

// Runs of white space, runs of letters and digits, and every other character
// alone; together they cover the text.
std::vector<std::string> split_diff_tokens(std::string_view text);

}  // namespace vrk::documents
