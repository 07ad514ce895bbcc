/*
 * Turns the zone name of a received calendar into a zone database name. The name loses its outer
 * slashes, then is looked up in ICU's database and after that in a fixed table of Windows names;
 * the first hit wins, and a name found in neither becomes the home zone. The caller is not told
 * when that fallback was used.
 */
#include "core/calendar/ics/zone_names.hpp"

#include <unicode/timezone.h>

#include <array>
#include <utility>

namespace vrk::calendar {
namespace {

// The Windows names our correspondents' calendars send, compared whole and
// with their case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kWindowsZones{{
    {"Russian Standard Time", "Europe/Moscow"},
    {"Russia Time Zone 3", "Europe/Samara"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {"North Asia East Standard Time", "Asia/Irkutsk"},
    {"Yakutsk Standard Time", "Asia/Yakutsk"},
    {"Vladivostok Standard Time", "Asia/Vladivostok"},
    {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
    {"Belarus Standard Time", "Europe/Minsk"},
    {"FLE Standard Time", "Europe/Kiev"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"GMT Standard Time", "Europe/London"},
    {"Central Asia Standard Time", "Asia/Almaty"},
    {"Arab Standard Time", "Asia/Riyadh"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"Eastern Standard Time", "America/New_York"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Coordinated Universal Time", "UTC"},
    {"UTC", "UTC"},
}};

// Whether the zone database has the name as written. Custom offsets such as
// "GMT+03:00", which the library would also accept, are no names of it.
bool known_zone(std::string_view name) {
    // A TZID made of slashes alone arrives here empty and so ends up as the home zone.
    if (name.empty()) return false;
    const auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    icu::UnicodeString canonical;
    UBool system = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(id, canonical, system, status);
    // Both tests count: an unknown name fails with an error status, while a custom offset succeeds
    // but is not a system zone.
    return U_SUCCESS(status) && system;
}

}  // namespace

std::string zone_for_tzid(std::string_view tzid) {
    while (!tzid.empty() && tzid.front() == '/') tzid.remove_prefix(1);
    while (!tzid.empty() && tzid.back() == '/') tzid.remove_suffix(1);
    // The sender's own spelling is returned, not the canonical one the library found:
    // "/Europe/Berlin/" gives "Europe/Berlin".
    if (known_zone(tzid)) return std::string(tzid);
    // "Eastern Standard Time" gives "America/New_York" here, but "eastern standard time" matches
    // no entry and becomes "Europe/Moscow".
    for (const auto& [windows, zone] : kWindowsZones)
        if (windows == tzid) return std::string(zone);
    return std::string(kHomeZone);
}

}  // namespace vrk::calendar
