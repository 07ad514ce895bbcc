// The reply queue: among the inbox letters of the last days, those that need
// the user, each with a score and the short Russian reasons for it, most
// important first. Who shows the queue, and how many of its letters, is the
// callers' business (the important-letters list, the day briefing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct ReplyQueueItem {
    mail::MessageSummary summary;
    std::int32_t score = 0;
    std::vector<std::string> reasons;  // "важный человек" first when it applies
    bool operator==(const ReplyQueueItem&) const = default;
};

// The inbox letters newer than `now` − `days` days (not being moved, no
// newsletters, the newest 400), the newest letter of each thread only, that
// score at least `min_score`; by score, then newest first. Classes the window's
// letters that have no class yet first; nothing else is written. Fails when the
// classing, the accounts or the letters cannot be read; a failed side read
// (rules, categories, one letter's facts) only weakens the score, and a letter
// that can no longer be opened is left out.
Result<std::vector<ReplyQueueItem>> reply_queue(store::Store& store, std::int64_t days, std::int32_t min_score,
                                                std::int64_t now);
Result<std::vector<ReplyQueueItem>> reply_queue(store::Store& store, std::int64_t days, std::int32_t min_score);

}  // namespace vrk::persons
