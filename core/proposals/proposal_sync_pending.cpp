#include "core/proposals/proposal_sync_pending.hpp"

#include "core/store/connection.hpp"

namespace vrk::proposals {

// Reads by position, so the column order of kProposalSyncPendingQuery must match the field order.
ProposalSyncPending ProposalSyncPending::from_row(const store::Row& row) {
    return ProposalSyncPending{row.text(0), row.integer(1), row.integer(2), row.integer(3)};
}

}  // namespace vrk::proposals
