// The UIDs (or sequence numbers) of SEARCH answers: "* SEARCH 3 7 12". Only
// the wire shape; searching is the callers' business.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mail/imap/response.hpp"

namespace vrk::mail::imap {

// Every number of every SEARCH response among the untagged ones, in the order
// sent; what is not a number is passed over.
std::vector<std::uint32_t> searched_numbers(const std::vector<Response>& untagged);

}  // namespace vrk::mail::imap
