// The words the full-text index of letters takes from a text, split ahead of
// storing. Splitting by the index's rules is most of what indexing a letter
// costs; done on the threads that parse letters, it leaves the store's single
// writer only the index's own bookkeeping. The index keeps its declared word
// splitter ("unicode61 remove_diacritics 2"), so a store written with words
// split ahead is read and searched as any other, by us or by SQLite's tools.
// Which texts are split ahead is the callers' choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error/result.hpp"

struct sqlite3;

namespace vrk::store {

// The words of one text in order, folded as the index stores them.
struct SplitWords {
    struct Word {
        std::uint32_t size;  // bytes of `bytes`, after the previous word's
        std::int32_t start;  // where the word stands in the text split
        std::int32_t end;
        int flags;
    };
    std::string bytes;  // the folded words one after another
    std::vector<Word> words;
};

// Splits `text` exactly as the index's word splitter does, on any thread;
// nothing when SQLite could not (out of memory, a text past its limits).
std::optional<SplitWords> split_index_words(std::string_view text);

// While one lives, the full-text index, written on this thread, takes the
// words of each text added from its split instead of splitting the text
// again; any other text is split as usual. A text is recognised by its bytes,
// so it may be bound to a statement as a copy. The texts and splits added
// must outlive the scope. Scopes do not nest.
class PresplitWords {
  public:
    PresplitWords();
    ~PresplitWords();
    PresplitWords(const PresplitWords&) = delete;
    PresplitWords& operator=(const PresplitWords&) = delete;

    void add(std::string_view text, const SplitWords& words) { splits_.emplace(text, &words); }
    const SplitWords* find(std::string_view text) const;

  private:
    std::unordered_map<std::string_view, const SplitWords*> splits_;
};

// Makes the connection's full-text index take words split ahead; called once
// as the connection opens, before any full-text table is read.
Status take_presplit_words(sqlite3* db);

}  // namespace vrk::store
