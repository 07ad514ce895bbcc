// Facts a thread's letters state outright (amounts, dates, requisites), found
// by text patterns without a model: each loaded letter's own words with the
// texts of its attached files behind them, and which files were read. The
// thread facts hand the same list to the model as a hint. The patterns
// themselves are core/facts'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/facts/pattern_facts.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::shell {
class AppHandle;
class AppState;
}  // namespace vrk::shell

namespace vrk::models {

using facts::PatternFact;

// One attached file whose text was searched: the number of its letter among
// the loaded ones, its name and its text's length in characters.
struct ReadAttachment {
    std::size_t letter = 0;
    std::string name;
    std::size_t chars = 0;
    bool operator==(const ReadAttachment&) const = default;
};

struct ThreadFacts {
    std::vector<PatternFact> facts;
    std::vector<ReadAttachment> attachments;
};

// [letter, name, chars]
void write_json(json::Writer& w, const ReadAttachment& file);
// {"facts": […], "attachments": […]}
void write_json(json::Writer& w, const ThreadFacts& found);

// The letters of `ids` that load, in that order, each without its quoted
// history and followed by its files' texts; letter numbers count the loaded
// letters. A letter that does not load and a file that cannot be read are left
// out; only a blocking job that ends abnormally fails ("ввод-вывод: …").
boost::asio::awaitable<Result<ThreadFacts>> collect_thread_facts(shell::AppHandle app, shell::AppState& state,
                                                                 std::vector<std::int64_t> ids);

// For the thread's letter ids, in the caller's order.
using PatternFactFinder =
    std::function<boost::asio::awaitable<Result<std::vector<PatternFact>>>(shell::AppHandle, std::vector<std::int64_t>)>;

// The facts of collect_thread_facts for the application's state; none when the
// application manages no state.
boost::asio::awaitable<Result<std::vector<PatternFact>>> thread_pattern_facts(shell::AppHandle app,
                                                                             std::vector<std::int64_t> ids);

}  // namespace vrk::models
