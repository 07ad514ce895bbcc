/*
 * Sorts statuses into answered and unanswered; "new", "expired" and unknown texts all count as
 * unanswered.
 */
#include "core/proposals/proposal_decisions.hpp"

namespace vrk::proposals {
namespace {

bool decided(std::string_view status) { return status == "accepted" || status == "declined"; }

}  // namespace

bool becomes_decided(std::string_view received, std::string_view stored) {
    return decided(stored) && !decided(received);
}

}  // namespace vrk::proposals
