// A store the size of a busy user's, for the benchmarks: 100,000 letters in 5
// mailboxes of 5 folders each, conversations of one to five letters, a
// directory of 500 colleagues, an alert on one letter in 500 and a rare word
// in one letter in a hundred; the same on every run. Generated once into the
// temp folder and reused by later runs.
#pragma once

#include <random>
#include <span>
#include <string>

#include "core/error/result.hpp"
#include "core/store/store.hpp"

namespace vrk::test {

inline constexpr int kBusyStoreLetters = 100'000;
inline constexpr int kBusyStoreAccounts = 5;

// `count` words drawn from `vocabulary`, one blank between them: the text of
// generated letters.
std::string random_words(std::mt19937& rng, std::span<const std::string> vocabulary, int count);

// Writes the letters into an empty store in one transaction.
Status generate_busy_store(store::Store& store);

// Opens the generated file at `path`, generating it first when it is missing or
// was left incomplete. The handle lives as long as the process.
store::Store* open_busy_store(const std::string& path);

// The path the letter benchmarks share: "vrk-bench/letters-100k-v3.sqlite" in the temp folder.
std::string busy_store_path();

}  // namespace vrk::test
