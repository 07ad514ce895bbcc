// The tidying of waiting proposals before any list of them is read: requests
// not meant for the user dropped, starts moved to the day their quote names,
// requests and promises re-read by who has to act, repeats marked as
// duplicates and stale ones expired. Listing them is open_proposals.hpp.
#pragma once

#include <cstdint>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

// Three stretches, each under one hold of the store lock; the user's identity
// is read before the first two (outside the lock). An identity that cannot be
// read skips the first pruning but fails the second stretch. A failure leaves
// the changes made before it. With no waiting proposal nothing is read.
Status tidy_open_proposals(store::Store& store, std::int64_t now);

}  // namespace vrk::proposals
