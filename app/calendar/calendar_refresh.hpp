// The calendar view's request for fresh data, held to one run a minute since
// the view asks on every focus. It synchronises the CalDAV calendars and tells
// the view to reload; bringing in the organisation chat's meetings joins it
// when that subsystem exists.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"

namespace vrk::calendar {

// Calls within this time of the last run do nothing.
inline constexpr std::chrono::seconds kRefreshQuietPeriod{60};

// When the last refresh started; a test registers its own with its own clock.
struct RefreshGate {
    static constexpr std::string_view kManagedAs = "calendar_refresh_gate";

    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };

    // Whether a refresh may start now, marking it started when it may. A
    // clock reading before the last start counts as inside the quiet period.
    bool try_start();

  private:
    std::mutex mu_;
    std::optional<std::chrono::steady_clock::time_point> last_start_;
};

// True after a refresh ran: the calendars synchronised (a failure only
// logged, "календарь сейчас: …") and "calendar-updated" emitted. False inside
// the quiet period (nothing done). Never fails.
boost::asio::awaitable<bool> calendar_refresh(const shell::AppHandle& app, shell::AppState& state);

}  // namespace vrk::calendar
