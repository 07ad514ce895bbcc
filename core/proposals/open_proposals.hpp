// The proposals of one status as the page and the assistant read them, the
// newest letter first, and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::proposals {

struct ProposalDto {
    std::int64_t id = 0;
    std::string account_id;                  // may be empty
    std::optional<std::int64_t> message_id;  // the letter it was found in; none for chats and protocols
    std::string kind;                        // "request", "promise_mine", "promise_theirs", "deadline", "meeting"
    std::string quote;
    std::string title;
    std::int64_t start = 0;
    bool has_time = false;
    std::string who;
    std::string source;
    std::string status;
    bool dated = false;  // the start is a date from the text, not a stand-in
    std::int64_t created_at = 0;
    // The letter's date; the proposal's own creation time when it has no letter
    // or the letter is gone.
    std::int64_t letter_date = 0;
    std::string origin_ref;
    std::string origin_title;
    std::string origin_msg;
    std::string origin_box;
    bool operator==(const ProposalDto&) const = default;
};

// camelCase keys in field order; none left out.
void write_json(json::Writer& w, const ProposalDto& proposal);

// The proposals with `status`, by letter date newest first, ties by id
// descending, after the waiting ones were tidied as of `now`
// (proposal_upkeep.hpp). Any unreadable row fails the whole list.
Result<std::vector<ProposalDto>> list_open_proposals(store::Store& store, std::string_view status, std::int64_t now);

}  // namespace vrk::proposals
