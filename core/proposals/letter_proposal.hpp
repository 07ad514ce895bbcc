// A proposal the user makes from a stored letter by hand ("make this a
// proposal"): checked, then saved like a model's find in that letter, so the
// same thing proposed twice for one day lands on one row. Saving itself is
// save_proposal.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

struct LetterProposal {
    std::int64_t message_id = 0;
    std::string kind;  // exactly one of the five kinds
    std::string title;
    std::string quote;
    std::optional<std::int64_t> start;  // none: the same time tomorrow, and the proposal is undated
    bool has_time = false;
    std::string who;
};

// What became of it, as the page words it: "added", "calendar" (a timed meeting
// the calendar already holds) or "duplicate" (an equal proposal is stored).
// "Неверное предложение" for a kind outside the five or a blank title, before
// the store is touched; "не найдено: письмо <id>" for a letter not stored.
Result<std::string> propose_from_letter(store::Store& store, const LetterProposal& proposal, std::int64_t now);

}  // namespace vrk::proposals
