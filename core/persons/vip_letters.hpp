// The store side of VIP letters: the recent inbox letters whose sender is a
// person with a rule, each telling whether it waits for the user's answer, and
// the one-line statement of what such a sender expects. When to announce and
// remind is the background job's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct VipCandidate {
    std::string account_id;
    std::string from_addr;  // lower-cased
    std::string from_name;  // as stored
    std::string subject;
    std::string person_name;
    std::int64_t message_id = 0;
    std::int64_t date = 0;
    std::int64_t person_id = 0;
    bool ask = false;  // the thread is unanswered and the letter asks the user personally

    bool operator==(const VipCandidate&) const = default;
};

// The inbox letters later than `since` (not being moved; of the newest 2000)
// from addresses with a rule, newest first, only the newest of each thread.
// Reads no letter when no person has a rule. A failed answer check of one
// thread counts the thread as unanswered.
Result<std::vector<VipCandidate>> vip_candidates(store::Store& store, std::int64_t since);

// Stores what the sender of the letter expects; the reminder bookkeeping of an
// existing row stays.
Status save_vip_nudge(store::Store& store, std::int64_t message_id, std::string_view ask);

// Whether `text` equals none of `list` (bytes compared).
bool str_not_in(std::span<const std::string> list, std::string_view text);

}  // namespace vrk::persons
