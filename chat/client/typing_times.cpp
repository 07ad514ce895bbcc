/*
 * Keeps one start time per room in a map; readers share the lock, writers hold it alone, and the
 * same lock guards the clock pointer.
 */
#include "chat/client/typing_times.hpp"

#include <mutex>

namespace vrk::chat {

void TypingTimes::use_clock(std::shared_ptr<time::WaitClock> clock) {
    std::unique_lock lock(mu_);
    clock_ = std::move(clock);
}

TypingTimes::TimePoint TypingTimes::now() const {
    std::shared_lock lock(mu_);
    return clock_->now();
}

std::optional<TypingTimes::TimePoint> TypingTimes::started(std::string_view room_id) const {
    std::shared_lock lock(mu_);
    auto it = started_.find(room_id);
    if (it == started_.end()) return std::nullopt;
    return it->second;
}

void TypingTimes::set_started(const std::string& room_id, TimePoint at) {
    std::unique_lock lock(mu_);
    started_.insert_or_assign(room_id, at);
}

void TypingTimes::clear(std::string_view room_id) {
    std::unique_lock lock(mu_);
    // Erased through the iterator, since the map's erase takes no string_view key before C++23. A
    // room without an entry is left alone.
    if (auto it = started_.find(room_id); it != started_.end()) started_.erase(it);
}

}  // namespace vrk::chat
