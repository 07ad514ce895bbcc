// Whether a proposal was decided here while a copy from elsewhere still waits:
// then the local decision must win over the received copy. The sync itself
// is the proposal sync's.
#pragma once

#include <string_view>

namespace vrk::proposals {

// True when `stored` is "accepted" or "declined" and `received` is neither.
bool becomes_decided(std::string_view received, std::string_view stored);

}  // namespace vrk::proposals
