// The proposal sync entries with local changes the server has not yet
// acknowledged, as the proposal sync reads them before a push. Pushing and
// acknowledging are the sync code's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrk::store {
class Row;
}

namespace vrk::proposals {

struct ProposalSyncPending {
    std::string sync_id;
    std::int64_t proposal_id = 0;
    std::int64_t revision = 0;
    std::int64_t local_seq = 0;

    static ProposalSyncPending from_row(const store::Row& row);
    bool operator==(const ProposalSyncPending&) const = default;
};

// In insertion order; entries whose proposal is gone (NULL id) are left out.
inline constexpr std::string_view kProposalSyncPendingQuery =
    "SELECT sync_id, proposal_id, revision, local_seq FROM proposal_sync_entries\n"
    "    WHERE local_seq<>ack_seq AND proposal_id IS NOT NULL ORDER BY rowid";

}  // namespace vrk::proposals
