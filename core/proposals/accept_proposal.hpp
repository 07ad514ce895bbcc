// Accepting a waiting proposal: a meeting becomes a calendar event of its own
// ("proposal-<id>"), anything else a task on the board unless an open task
// already says the same; then the proposal is marked accepted. Uploading the
// event to a calendar server is the caller's next step.
#pragma once

#include <cstdint>
#include <string>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

struct Acceptance {
    std::int64_t id = 0;
    std::string title;       // as the user confirmed it
    std::int64_t start = 0;  // Unix seconds; 0 for a task without a date
    bool has_time = false;
    // For a meeting "tentative" or anything else (accepted); for a task the
    // column "todo" or "waiting", anything else leaves it to the kind.
    std::string response;
};

// "не найдено: предложение" when no waiting proposal has the id. A failure after
// the event or task was written leaves it, with the proposal still waiting.
Status accept_proposal(store::Store& store, const Acceptance& acceptance, std::int64_t now);

}  // namespace vrk::proposals
