// The people of a set of letters, as the prompts about them name them: every
// address of the senders and recipients once, in the order first met. Which
// context is looked up for them is the caller's.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/mail/letters/message_detail.hpp"

namespace vrk::mail {

// Per letter its sender, then each comma-separated piece of "to", then of
// "cc": the part after the last "<", without trailing ">", trimmed and
// lower-cased; kept when it holds "@" and was not met before.
std::vector<std::string> participant_addresses(std::span<const MessageDetail> letters);

}  // namespace vrk::mail
