/*
 * Converts between Unix seconds and local clock time at a fixed offset by plain arithmetic,
 * without a time-zone database. Formatting adds the offset and splits the sum into a day number
 * and the seconds within that day. The deadline goes the other way, from a date to an instant, and
 * therefore subtracts the offset.
 */
#include "app/commands/moscow_time.hpp"

#include <cstdio>

#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kThreeDays = 3 * kDay;
constexpr std::int64_t kEvening = 18 * 3'600;

// Floor division, so instants before 1970 fall on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string format_msk_datetime(std::int64_t unix_seconds) {
    // The calendar ends at the year 32767 either way; nothing to show past it.
    constexpr std::int64_t kCalendarSeconds = 11'000'000LL * kDay;
    // Tested before the offset is added, so the addition cannot overflow. Outside the range the
    // text is empty.
    if (unix_seconds > kCalendarSeconds || unix_seconds < -kCalendarSeconds) return {};
    const std::int64_t local = unix_seconds + kMoscowOffset;
    // For -10801 the local value is -1, which gives day -1 and second 86399, shown as "31.12.1969
    // 23:59". Truncating division would give day 0 and a negative second.
    const std::int64_t days = floor_div(local, kDay);
    const std::int64_t in_day = local - days * kDay;
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    char text[48];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d %02d:%02d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()),
                  static_cast<int>(in_day / 3'600), static_cast<int>(in_day % 3'600 / 60));
    return text;
}

std::optional<OffsetInstant> evening_deadline(std::optional<std::chrono::year_month_day> day,
                                              std::int32_t offset_seconds) {
    if (!day || !day->ok()) return std::nullopt;
    const std::int64_t midnight = std::chrono::sys_days(*day).time_since_epoch().count() * kDay;
    // With the offset 10800, 1 January 1970 gives 0 + 64800 - 10800 = 54000, which is 15:00 UTC.
    return OffsetInstant{midnight + kEvening - offset_seconds, offset_seconds};
}

bool within_last_three_days(std::optional<std::int64_t> unix_seconds, std::int64_t now) {
    // A missing time gives false, and the value is read only after that test.
    return unix_seconds && *unix_seconds >= now - kThreeDays;
}

bool within_last_three_days(std::optional<std::int64_t> unix_seconds) {
    return within_last_three_days(unix_seconds, time::unix_seconds_now());
}

}  // namespace vrk::commands
