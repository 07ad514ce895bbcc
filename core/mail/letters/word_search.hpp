// The letter list's searches by words in date order. The full-text index is
// asked once which letters match; the count and the page are then made from
// that set without reading every matching letter: by walking the letters
// newest (or oldest) first on a compact index of what the list tests and
// groups by, or by looking up only the matches, whichever reads fewer
// entries. Composing the list's conditions, and every other list, is
// letter_list.cpp's.
#pragma once

#include <string>

#include "core/error/result.hpp"
#include "core/mail/letters/letter_list.hpp"

namespace vrk::mail {

// How the matching letters are read: by the cheaper pass for this store and
// these words, or by the one named (which the tests compare).
enum class WordPass { Cheaper, Walk, Lookup };

// The page and total of the query `q`, sorted by date (ascending or
// descending), whose full-text expression is `fts` (not empty) and whose
// other conditions are `where`; the same letters, counts and order as the
// plain statements. The caller holds the store lock, and the list indexes are
// ready (list_indexes.hpp).
Result<MessagePage> search_by_words(store::Connection& conn, const MessageQuery& q, const std::string& fts,
                                    const ListConditions& where, WordPass pass = WordPass::Cheaper);

}  // namespace vrk::mail
