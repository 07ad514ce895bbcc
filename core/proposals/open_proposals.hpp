// The proposals waiting for the user's decision, as the assistant's tools read
// them: one status at a time, the newest letter first. Tidying the stored
// proposals before they are listed is the proposal store's own pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

struct OpenProposal {
    std::int64_t id = 0;
    std::string account_id;
    std::optional<std::int64_t> message_id;  // the letter it was found in
    std::string kind;                         // "request", "promise_mine", "promise_theirs", "deadline", "meeting" …
    std::string quote;
    std::string title;
    std::int64_t start = 0;
    bool has_time = false;
    std::string who;
    std::string source;
    std::string status;
    std::int64_t created_at = 0;
    std::optional<std::int64_t> letter_date;
    bool dated = true;        // the start is a date the letter named, not a stand-in
    std::string origin_ref;   // the chat it came from ("|" in an organisation chat's), empty for a letter
    std::string origin_title;
    bool operator==(const OpenProposal&) const = default;
};

// The proposals with `status`, by their letter's date newest first (proposals
// without a letter last), ties by id descending.
Result<std::vector<OpenProposal>> list_open_proposals(store::Store& store, std::string_view status);

}  // namespace vrk::proposals
