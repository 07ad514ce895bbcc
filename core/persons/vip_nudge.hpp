// The question or request a letter from an important person asks of the user,
// kept beside that letter's reminder bookkeeping, and the user's stop of the
// reminders about a letter. Deciding whom to remind and when is the VIP-letter
// code's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// The stored question of the letter; absent when the letter has no nudge row or
// no question (an empty text is a question and comes back as such).
Result<std::optional<std::string>> vip_nudge_ask(store::Store& store, std::int64_t letter_id);

// Ends the announcements and reminders of the letter for good: its row gets
// the reminder count 99, and `now` as the announcement time when it had none.
// A letter never announced gets a row whose times are both `now`.
Status vip_nudge_stop(store::Store& store, std::int64_t letter_id, std::int64_t now);

}  // namespace vrk::persons
