#include "core/calendar/ics/ical_time.hpp"

#include <unicode/timezone.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/calendar/ics/zone_names.hpp"
#include "core/text/unicode.hpp"
#include "platform/local_time.hpp"

namespace vrk::calendar {
namespace {

struct Civil {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// YYYYMMDD.
std::optional<Civil> read_date(std::string_view s) {
    if (s.size() != 8 || !digits(s)) return std::nullopt;
    Civil c;
    c.year = number(s.substr(0, 4));
    c.month = static_cast<unsigned>(number(s.substr(4, 2)));
    c.day = static_cast<unsigned>(number(s.substr(6, 2)));
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month)) return std::nullopt;
    return c;
}

// YYYYMMDDTHHMMSS.
std::optional<Civil> read_date_time(std::string_view s) {
    if (s.size() != 15 || s[8] != 'T' || !digits(s.substr(9))) return std::nullopt;
    auto c = read_date(s.substr(0, 8));
    if (!c) return std::nullopt;
    c->hour = number(s.substr(9, 2));
    c->minute = number(s.substr(11, 2));
    c->second = number(s.substr(13, 2));
    if (c->hour > 23 || c->minute > 59 || c->second > 59) return std::nullopt;
    return c;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The civil time read as if it were UTC.
std::int64_t as_utc(const Civil& c) {
    return days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

// Zones are loaded once per name: every run of the invitation import reads
// every stored calendar letter again, and most of them name the same zones.
const icu::TimeZone& zone_named(const std::string& name) {
    static std::mutex mu;
    static std::map<std::string, std::unique_ptr<icu::TimeZone>, std::less<>> zones;
    std::lock_guard hold(mu);
    auto& zone = zones[name];
    if (!zone) zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    return *zone;
}

std::optional<std::int64_t> offset_at(const icu::TimeZone& zone, std::int64_t t) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(t) * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    return (static_cast<std::int64_t>(raw) + dst) / 1000;
}

// The instant at which the zone's clocks show the local time. The offsets in
// force a day before and a day after cover any single clock change near it;
// an offset counts only if it is really in force at the instant it gives.
// A time shown twice (clocks set back) is its first occurrence; a time the
// clocks skip is read with the offset in force before the change, which moves
// it forward by the gap (02:30 on a spring-forward night becomes 03:30), as
// RFC 5545 reads such times: a meeting set in the skipped hour still happens.
std::optional<std::int64_t> local_to_instant(const icu::TimeZone& zone, std::int64_t local) {
    std::vector<std::int64_t> found;
    for (std::int64_t probe : {local - 86400, local, local + 86400}) {
        const auto offset = offset_at(zone, probe);
        if (!offset) continue;
        const std::int64_t candidate = local - *offset;
        if (offset_at(zone, candidate) == offset) found.push_back(candidate);
    }
    if (!found.empty()) return *std::min_element(found.begin(), found.end());
    const auto before = offset_at(zone, local - 86400);
    if (!before) return std::nullopt;
    return local - *before;
}

std::optional<IcalTime> date_value(std::string_view value) {
    const auto date = read_date(value);
    if (!date) return std::nullopt;
    const auto midnight = platform::local_midnight(date->year, date->month, date->day);
    if (!midnight) return std::nullopt;
    return IcalTime{*midnight, true};
}

bool is_date_keyword(std::string_view s) { return upper_keyword(s) == "DATE"; }

}  // namespace

std::optional<IcalTime> parse_ical_time(std::string_view raw_value, const IcalParams& params) {
    const std::string_view value = text::trim(raw_value);
    if (const std::string* kind = first_param(params, "VALUE"); kind && is_date_keyword(*kind))
        return date_value(value);
    if (value.size() == 8 && value.find('T') == std::string_view::npos) return date_value(value);

    if (!value.empty() && value.back() == 'Z') {
        const auto utc = read_date_time(value.substr(0, value.size() - 1));
        if (!utc) return std::nullopt;
        return IcalTime{as_utc(*utc), false};
    }

    const auto local = read_date_time(value);
    if (!local) return std::nullopt;
    const std::string* tzid = first_param(params, "TZID");
    const std::string zone = tzid ? zone_for_tzid(*tzid) : std::string(kHomeZone);
    const auto at = local_to_instant(zone_named(zone), as_utc(*local));
    if (!at) return std::nullopt;
    return IcalTime{*at, false};
}

}  // namespace vrk::calendar
