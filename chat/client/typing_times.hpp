// When this client last told each room that the user is typing. The user's
// key presses would send a notice each; the times let only one go out per
// room every few seconds and a stop go out only while the server still shows
// the user typing. One per chat client, shared by its copies and all its rooms.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/time/wait_clock.hpp"

namespace vrk::chat {

class TypingTimes {
public:
    using TimePoint = time::WaitClock::TimePoint;

    // The clock every decision reads; tests give one they move.
    void use_clock(std::shared_ptr<time::WaitClock> clock);
    TimePoint now() const;

    // When the room's last start notice went out; none since the last stop.
    std::optional<TimePoint> started(std::string_view room_id) const;
    void set_started(const std::string& room_id, TimePoint at);
    void clear(std::string_view room_id);

private:
    mutable std::shared_mutex mu_;
    std::shared_ptr<time::WaitClock> clock_ = time::steady_clock();
    std::map<std::string, TimePoint, std::less<>> started_;
};

}  // namespace vrk::chat
