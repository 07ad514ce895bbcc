// The duplicate rule of proposals (does a stored proposal already say what a new
// one says?) and the status changes the user or a reset makes. Saving a found
// proposal is save_proposal.hpp; accepting one and tidying the open ones live
// with their commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::proposals {

// The stored proposal that a new one repeats.
struct ProposalMatch {
    std::int64_t id = 0;
    std::string title;
    std::string status;
    bool operator==(const ProposalMatch&) const = default;
};

// What the duplicate search compares of a new proposal.
struct ProposalLookup {
    std::string_view account_id;
    std::int64_t day = 0;  // start / 86400, rounded down
    std::string_view kind;
    std::string_view title;
    std::string_view quote;
    // The letter's thread key, or the source, ":" and the origin reference, or empty.
    std::string_view thread_key;
};

// The day number of a start: whole UTC days since 1970, rounded down (so one
// second before 1970 is day -1).
std::int64_t proposal_day(std::int64_t start);

// The first stored proposal of the account, by ascending id, within 45 days that
// repeats the new one: a waiting ("new") one, or an accepted or declined one of
// the same conversation; different capitalised names never repeat each other.
// Runs on the caller's connection, which must hold the store lock.
Result<std::optional<ProposalMatch>> find_duplicate_proposal(store::Connection& conn, const ProposalLookup& lookup);

// Declines one proposal; an unknown id changes nothing.
Status decline_proposal(store::Store& store, std::int64_t id);

// Every waiting proposal expires and every letter becomes due for analysis
// again, so the next analysis finds its proposals afresh.
Status expire_new_proposals(store::Store& store);

}  // namespace vrk::proposals
