// One pass of the background search for proposals: the recent letters not yet
// analysed, at most a batch of them, each analysed with the mailbox's model,
// with progress told to the page after every letter. Repeating passes, and
// deciding when to stop, is the run's (app/models/proposal_run).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::models {

struct PassStats {
    std::uint64_t added = 0;    // proposals the pass's letters added
    std::uint64_t checked = 0;  // letters whose analysis ended, well or not
    std::uint64_t more = 0;     // candidates that did not fit into the batch
    bool operator==(const PassStats&) const = default;
};

// Fails when the candidates cannot be read, or with the model's failure when a
// letter's model request failed: the letters not started by then are left for
// a later pass. Any other failure of a letter is only logged and counted.
boost::asio::awaitable<Result<PassStats>> proposal_pass(shell::AppHandle app);

}  // namespace vrk::models
