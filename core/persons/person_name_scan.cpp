/*
 * Finds persons by name whatever the order and case of its words. Each row's name is reduced to a
 * key while it is read and compared for equality, so `target_key` must itself come from name_key.
 */
#include "core/persons/person_name_scan.hpp"

#include <algorithm>

#include "core/mail/parse/white_space_words.hpp"
#include "core/store/partial_scan.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::persons {

// Sorting removes the word order: "Petrov Ivan" and "ivan petrov" both become "ivan petrov".
std::string name_key(std::string_view name) {
    std::vector<std::string> words = text::name_key_words(name).collect();
    std::ranges::sort(words);
    std::string key;
    for (const auto& word : words) {
        if (!key.empty()) key += ' ';
        key += word;
    }
    return key;
}

std::string collapsed_name(std::string_view name) {
    std::string collapsed;
    for (std::string_view word : mail::split_at_white_space(name)) {
        if (!collapsed.empty()) collapsed += ' ';
        collapsed += text::to_lower(word);
    }
    return collapsed;
}

Result<std::vector<std::int64_t>> person_name_scan(store::Connection& conn, std::string_view sql,
                                                   store::Params params, std::string_view target_key) {
    std::vector<std::int64_t> ids;
    VRK_TRY(store::partial_scan(conn, sql, params, [&](const store::Row& row) {
        const std::int64_t id = row.integer(0);
        // Equality also holds between two empty keys, so an empty target finds the names without a
        // usable word.
        if (name_key(row.text(1)) == target_key) ids.push_back(id);
    }));
    return ids;
}

}  // namespace vrk::persons
