// The mail activity of the day briefing (letters received and sent per day, the
// busiest people of the week) and the date form the user reads. Both count days
// at the fixed offset UTC+3, whatever the machine's own time zone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

struct DayCount {
    std::int64_t day_start = 0;  // Unix seconds of 00:00 of the day at UTC+3
    std::int64_t received = 0;   // letters dated that day in inbox folders
    std::int64_t sent = 0;       // letters dated that day in sent folders
    bool operator==(const DayCount&) const = default;
};

struct SenderCount {
    std::string name;   // as one of the letters carries it, or its address when empty
    std::string email;  // lower-cased; the grouping key
    std::int64_t count = 0;
    bool operator==(const SenderCount&) const = default;
};

struct MailActivity {
    std::vector<DayCount> days;        // every day of the window, oldest first, today last
    std::vector<SenderCount> senders;  // at most 5, most letters first
    bool operator==(const MailActivity&) const = default;
};

// The longest window asked for; longer ones are refused rather than building a
// list nobody can read.
inline constexpr std::uint64_t kMaxActivityDays = 3660;

// The last `days` days up to today, and the people who wrote most into the
// inbox during the seven days before `now`, automatic senders left out. Empty
// `account_ids` means every account. Both statements run under one hold of the
// lock, so the lists describe one state of the store.
Result<MailActivity> mail_activity(store::Store& store, std::uint64_t days, const std::vector<std::string>& account_ids,
                                   std::int64_t now);

// "dd.mm.yyyy" of the instant at UTC+3; the empty text for an instant whose date
// cannot be written.
std::string format_ddmmyyyy(std::int64_t instant);

}  // namespace vrk::mail
