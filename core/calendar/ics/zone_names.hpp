// Which time zone a TZID names. Senders use IANA names and, from Windows
// calendar software, Windows zone names; anything else is read as Moscow time,
// the program's home zone. VTIMEZONE definitions are never consulted.
#pragma once

#include <string>
#include <string_view>

namespace vrk::calendar {

inline constexpr std::string_view kHomeZone = "Europe/Moscow";

// The IANA name of the zone: the TZID without slashes at either end when the
// zone database knows it exactly as written (case counts), else the zone of a
// known Windows name, else the home zone. Never fails.
std::string zone_for_tzid(std::string_view tzid);

}  // namespace vrk::calendar
