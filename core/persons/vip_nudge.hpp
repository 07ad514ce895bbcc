// The reminder bookkeeping of a letter from an important person: when the
// letter was first handled, when and how often the user was reminded of it, the
// question it asks of the user, and the user's stop of those reminders.
// Deciding whom to remind and when is the letter reminder loop's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// The count that marks a letter the user silenced; the loop reminds only below 2.
inline constexpr std::int64_t kNudgeStopped = 99;

struct VipNudge {
    std::optional<std::int64_t> new_at;     // first handled; none: not yet
    std::optional<std::int64_t> remind_at;  // last reminder, or the stop time of a stop that made the row
    std::int64_t reminds = 0;

    bool operator==(const VipNudge&) const = default;
};

// The letter's bookkeeping; a letter without a row reads as never handled.
Result<VipNudge> vip_nudge_state(store::Store& store, std::int64_t letter_id);

// Records the first handling of the letter (`first`: its time becomes `now`,
// even over an earlier one) or one more reminder sent at `now`.
Status vip_nudge_mark(store::Store& store, std::int64_t letter_id, bool first, std::int64_t now);

// The stored question of the letter; absent when the letter has no nudge row or
// no question (an empty text is a question and comes back as such).
Result<std::optional<std::string>> vip_nudge_ask(store::Store& store, std::int64_t letter_id);

// Ends the announcements and reminders of the letter for good: its row gets
// the reminder count 99, and `now` as the announcement time when it had none.
// A letter never announced gets a row whose times are both `now`.
Status vip_nudge_stop(store::Store& store, std::int64_t letter_id, std::int64_t now);

}  // namespace vrk::persons
