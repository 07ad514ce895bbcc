// Which stored letters are worth a language model's time: classing the letters
// that have no class yet, picking the recent letters that ask for something
// (one per thread, newest first), and remembering which letters were analysed.
// The analysis itself and the text tests it applies live with the proposals.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// The letters the selection has looked at and rejected, kept for as long as the
// store is open so that their bodies are not read again. Its own mutex is held
// for one lookup or insertion and never together with the store lock.
class SkippedLetters {
public:
    bool contains(std::int64_t letter_id) const;
    void insert(std::int64_t letter_id);

private:
    mutable std::mutex mu_;
    std::unordered_set<std::int64_t> ids_;
};

// Classes every letter whose class is empty, 500 at a time (each batch one
// transaction under one hold of the lock), then withdraws the "new" proposals
// of every newsletter when any letter was classed. Answers how many were classed.
Result<std::uint64_t> classify_unclassified(store::Store& store);
// The same for the letters dated later than `since` only: what a reader of
// recent letters needs classed before it reads them, at a cost bounded by the
// period rather than by the whole store.
Result<std::uint64_t> classify_unclassified(store::Store& store, std::int64_t since);

// The ids of the letters the analysis should look at next, newest first, at most
// `limit`: inbox and sent letters of the last year that are not being moved and
// are no newsletters, one per thread, each replaced by the newest letter of its
// thread; threads whose newest letter is analysed give nothing. Recent letters
// (the last `recent_days`) are taken when their text asks for something, or
// all of them with `take_all_recent`; older ones only when they name a coming
// commitment. Text tests run without the store lock.
Result<std::vector<std::int64_t>> letters_to_analyze(store::Store& store, SkippedLetters& skipped,
                                                     std::uint32_t recent_days, std::uint32_t limit,
                                                     bool take_all_recent, std::int64_t now);

// Newsletters never; notifications only when they are payment notices.
bool class_allows_analysis(std::string_view letter_class, std::string_view text);

Result<bool> is_analyzed(store::Store& store, std::int64_t letter_id);

// Marks the letter analysed at `now`; marking again moves the time.
Status mark_analyzed(store::Store& store, std::int64_t letter_id, std::int64_t now);

}  // namespace vrk::mail
