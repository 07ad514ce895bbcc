// The Russian words an analysis report uses for what became of a proposal it
// tried to store. Only wording: deciding the outcome is save_proposal's.
#pragma once

#include <string>

#include "core/proposals/save_proposal.hpp"

namespace vrk::proposals {

// "добавлено", the calendar or fingerprint reason, or the similar proposal's
// title with its status in words.
std::string proposal_status_label(const ProposalSaveOutcome& outcome);

}  // namespace vrk::proposals
