// Facts found in a thread's letters by text patterns (amounts, dates,
// requisites) without a model, as the thread facts hand them to the model as
// a hint: the way to ask for them, and the search over the stored letters
// that the application uses. The patterns themselves are core/facts'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/facts/pattern_facts.hpp"

namespace vrk::shell {
class AppHandle;
}

namespace vrk::models {

using facts::PatternFact;

// For the thread's letter ids, in the caller's order.
using PatternFactFinder =
    std::function<boost::asio::awaitable<Result<std::vector<PatternFact>>>(shell::AppHandle, std::vector<std::int64_t>)>;

// The letters of `ids` that load, in that order and each without its quoted
// history, searched on the blocking pool; letter numbers count the loaded
// letters. A letter that does not load is left out; a failed job is
// "ввод-вывод: …".
boost::asio::awaitable<Result<std::vector<PatternFact>>> thread_pattern_facts(shell::AppHandle app,
                                                                             std::vector<std::int64_t> ids);

}  // namespace vrk::models
