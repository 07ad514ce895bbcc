// Facts found in a thread's letters by text patterns (amounts, dates,
// requisites) without a model, as the thread facts hand them to the model as
// a hint. Finding them is the thread-facts search's; only the record and the
// way to ask for it are here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::shell {
class AppHandle;
}

namespace vrk::models {

// `letters` are the 1-based positions of the loaded letters that hold the fact.
struct PatternFact {
    std::string kind;
    std::string value;
    std::string context;
    std::vector<std::int64_t> letters;
};

// For the thread's letter ids, in the caller's order.
using PatternFactFinder =
    std::function<boost::asio::awaitable<Result<std::vector<PatternFact>>>(shell::AppHandle, std::vector<std::int64_t>)>;

}  // namespace vrk::models
