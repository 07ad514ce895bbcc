/*
 * Turns the text of a recurrence rule into concrete start and end times. read_rule parses the text
 * into a Rule; expand_rrule then walks numbered periods, each a day, week, month or year times the
 * interval, and asks period_days for the candidate days of each. Days are handled as whole day
 * numbers in Moscow time and become seconds again by adding whole days to the event's start. The
 * walk ends at the first candidate past a limit, so it depends on candidates arriving in ascending
 * order.
 */
#include "core/calendar/recurrence.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

using namespace std::chrono;

constexpr std::int64_t kMoscowOffset = 10'800;
constexpr std::int64_t kDay = 86'400;
// Bounds the work of one series per call: an open-ended daily rule needs only
// the periods that reach into the range, and a rule with COUNT starts at its first.
constexpr std::int64_t kMaxPeriods = 3000;
constexpr std::int64_t kExdateTolerance = 60;

// Rounds towards minus infinity, where plain division rounds towards zero: floor_div(-1, 86'400)
// is -1, so a second before 1970 falls on the day before, not on day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A decimal with an optional leading "+" (or "-" for a signed type); a bare sign does not read.
template <class T>
std::optional<T> read_integer(std::string_view text) {
    // std::from_chars does not accept a leading "+", which ordinals such as "+1MO" may carry.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters and values too large for T both give no value, so "12X" is not read as
    // 12.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Each trimmed item of a comma-separated list.
template <class F>
void for_each_item(std::string_view list, F&& visit) {
    // `from` may equal the size, so an empty list or a trailing comma yields one empty item, which
    // the visitor has to tolerate.
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t end = std::min(list.find(',', from), list.size());
        visit(text::trim(list.substr(from, end - from)));
        from = end + 1;
    }
}

struct WeekdayRule {
    int ordinal = 0;  // 0: every such weekday of the month
    int weekday = 0;  // Monday 0 … Sunday 6
};

struct Rule {
    // Stays 0 for a missing or unlisted FREQ, and expand_rrule then returns nothing.
    int freq = 0;  // 1 daily, 2 weekly, 3 monthly, 4 yearly
    std::int64_t interval = 1;
    std::optional<std::uint32_t> count;
    std::optional<std::int64_t> until;
    std::vector<WeekdayRule> byday;
    std::vector<std::int32_t> bymonthday;
};

std::optional<int> weekday_of(std::string_view code) {
    static constexpr std::string_view kCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int i = 0; i < 7; ++i)
        if (code == kCodes[i]) return i;
    return std::nullopt;
}

std::optional<std::int64_t> read_until(std::string value) {
    while (!value.empty() && value.back() == 'Z') value.pop_back();
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        if (at + n > value.size()) return std::nullopt;
        return read_integer<int>(std::string_view(value).substr(at, n));
    };
    const auto y = digits(0, 4), mo = digits(4, 2), d = digits(6, 2);
    if (!y || !mo || !d) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // An impossible date such as 30 February gives no limit at all rather than a neighbouring day.
    if (!date.ok()) return std::nullopt;
    const std::int64_t midnight = std::int64_t{sys_days(date).time_since_epoch().count()} * kDay;
    if (value.size() == 15 && value[8] == 'T') {
        const auto h = digits(9, 2), mi = digits(11, 2), s = digits(13, 2);
        if (h && mi && s && *h < 24 && *mi < 60 && *s < 61) return midnight + *h * 3600 + *mi * 60 + *s;
    }
    // A bare date includes that whole Moscow day: its last second, 23:59:59, is 86'399 - 10'800 =
    // 75'599 seconds after midnight UTC.
    if (value.size() == 8) return midnight + 75'599;
    return std::nullopt;
}

Rule read_rule(std::string_view text) {
    std::map<std::string, std::string> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string_view part = text.substr(at, end - at);
        if (const auto eq = part.find('='); eq != std::string_view::npos)
            parts[text::to_upper(text::trim(part.substr(0, eq)))] = text::to_upper(text::trim(part.substr(eq + 1)));
        at = end + 1;
    }
    Rule rule;
    const auto get = [&](const char* key) -> const std::string* {
        const auto it = parts.find(key);
        return it == parts.end() ? nullptr : &it->second;
    };
    if (const auto* f = get("FREQ")) {
        if (*f == "DAILY") rule.freq = 1;
        if (*f == "WEEKLY") rule.freq = 2;
        if (*f == "MONTHLY") rule.freq = 3;
        if (*f == "YEARLY") rule.freq = 4;
    }
    // An unreadable interval leaves 1, and zero or less is raised to 1, because expand_rrule
    // divides by the period length built from it.
    if (const auto* v = get("INTERVAL"))
        if (const auto i = read_integer<std::int64_t>(*v)) rule.interval = std::max<std::int64_t>(*i, 1);
    if (const auto* v = get("COUNT")) rule.count = read_integer<std::uint32_t>(*v);
    if (const auto* v = get("UNTIL")) rule.until = read_until(*v);
    if (const auto* v = get("BYDAY"))
        for_each_item(*v, [&](std::string_view item) {
            // Guards the substr calls below: size() - 2 would wrap around for a shorter item.
            if (item.size() < 2) return;
            const auto weekday = weekday_of(item.substr(item.size() - 2));
            // "-1FR" splits into ordinal -1 and weekday 4; a plain "FR" has ordinal 0. An item
            // with either half unreadable is dropped.
            const auto ordinal = item.size() == 2 ? std::optional<std::int32_t>(0)
                                                  : read_integer<std::int32_t>(item.substr(0, item.size() - 2));
            if (weekday && ordinal) rule.byday.push_back({*ordinal, *weekday});
        });
    if (const auto* v = get("BYMONTHDAY"))
        for_each_item(*v, [&](std::string_view item) {
            if (const auto d = read_integer<std::int32_t>(item)) rule.bymonthday.push_back(*d);
        });
    return rule;
}

// Days since 1970-01-01 of a date, and back.
std::int64_t day_number(const year_month_day& d) { return sys_days(d).time_since_epoch().count(); }
year_month_day date_of(std::int64_t days) { return year_month_day{sys_days{std::chrono::days{days}}}; }
// 1 January 1970 was a Thursday; Monday is 0.
int weekday_index(std::int64_t days) { return static_cast<int>(days + 3 - floor_div(days + 3, 7) * 7); }

// The candidate day numbers of period n, ascending.
std::vector<std::int64_t> period_days(const Rule& rule, std::int64_t interval, std::int64_t d0, std::int64_t n) {
    std::vector<std::int64_t> out;
    const year_month_day first = date_of(d0);
    switch (rule.freq) {
        case 1: out.push_back(d0 + n * interval); break;
        case 2: {
            // Weeks are counted from the Monday of the starting week. A start on Wednesday 14
            // January 2026 with interval 2 gives Monday the 12th for n = 0 and the 26th for n = 1.
            const std::int64_t monday = d0 - weekday_index(d0) + 7 * n * interval;
            // With no usable BYDAY item the series keeps the weekday it started on.
            if (rule.byday.empty())
                out.push_back(monday + weekday_index(d0));
            else
                for (const auto& b : rule.byday) out.push_back(monday + b.weekday);
            // BYDAY may list days in any order and more than once; a repeated day would otherwise
            // be returned twice and use up COUNT.
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            break;
        }
        case 3: {
            // Months are numbered through from year 0 so that adding periods carries into the
            // year: November 2025 plus 3 is 2025 * 12 + 10 + 3 = 24'313, which splits into year
            // 2026 and remainder 1, February.
            const std::int64_t months = std::int64_t{static_cast<int>(first.year())} * 12 +
                                        static_cast<unsigned>(first.month()) - 1 + n * interval;
            const year_month m{year{static_cast<int>(floor_div(months, 12))},
                               month{static_cast<unsigned>(months - floor_div(months, 12) * 12 + 1)}};
            const std::int64_t start = day_number(m / 1);
            const std::int64_t last = day_number(m / std::chrono::last);
            if (!rule.byday.empty()) {
                for (const auto& b : rule.byday) {
                    std::vector<std::int64_t> days;
                    for (std::int64_t d = start; d <= last; ++d)
                        if (weekday_index(d) == b.weekday) days.push_back(d);
                    const auto count = static_cast<std::int64_t>(days.size());
                    // Ordinals count from 1 at the front and from -1 at the back: with four
                    // Fridays, 1 picks index 0 and -1 picks index 3. A fifth Friday that the month
                    // lacks adds nothing.
                    if (b.ordinal == 0)
                        out.insert(out.end(), days.begin(), days.end());
                    else if (b.ordinal > 0 && b.ordinal <= count)
                        out.push_back(days[b.ordinal - 1]);
                    else if (b.ordinal < 0 && -b.ordinal <= count)
                        out.push_back(days[count + b.ordinal]);
                }
            } else if (!rule.bymonthday.empty()) {
                for (const std::int32_t d : rule.bymonthday) {
                    if (d >= 1 && d <= 31) {
                        // A day the month does not have is skipped, not moved: 31 gives nothing in
                        // April.
                        if (start + d - 1 <= last) out.push_back(start + d - 1);
                    } else if (d <= 0) {
                        out.push_back(last + d + 1);
                    }
                }
            } else {
                const std::int64_t d = start + static_cast<unsigned>(first.day()) - 1;
                if (d <= last) out.push_back(d);
            }
            std::sort(out.begin(), out.end());
            break;
        }
        case 4: {
            const year_month_day date{year{static_cast<int>(static_cast<int>(first.year()) + n * interval)},
                                      first.month(), first.day()};
            // A series started on 29 February has a candidate in leap years only.
            if (date.ok()) out.push_back(day_number(date));
            break;
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> expand_rrule(const Event& event, std::int64_t from,
                                                                std::int64_t to) {
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    if (event.rrule.empty()) return found;
    const Rule rule = read_rule(event.rrule);
    // Has to come before the period arithmetic: frequency 0 has a period length of 0, which is a
    // divisor below.
    if (rule.freq == 0) return found;
    // Dates beyond ±10000 years leave the calendar the date library holds: the
    // expansion ends with what it found before them.
    constexpr std::int64_t kSpanDays = 10'000LL * 366;
    if (event.start > kSpanDays * kDay || event.start < -kSpanDays * kDay) return found;
    // An end before the start is treated as zero length.
    const std::int64_t duration = std::max<std::int64_t>(event.end - event.start, 0);
    // The shift comes before the division, so a start at 22:30 UTC on Sunday, 01:30 on Monday in
    // Moscow, belongs to Monday.
    const std::int64_t d0 = floor_div(event.start + kMoscowOffset, kDay);
    static constexpr std::int64_t kPeriodDays[] = {0, 1, 7, 31, 366};
    // Any interval this long reaches beyond the calendar after its first period.
    const std::int64_t interval = std::min(rule.interval, kSpanDays);
    // Uses the longest possible month and year. The capped interval keeps this product from
    // overflowing, and last_period keeps n * interval within the calendar span.
    const std::int64_t period = kPeriodDays[rule.freq] * interval;
    const std::int64_t last_period = kSpanDays / period;

    std::int64_t skip = 0;
    // Dividing by the longest period length keeps the estimate from overshooting `from`, and
    // stepping back two periods more lets an occurrence still running from shortly before be seen.
    // A daily rule with `from` ten days after the start begins at n = 8. COUNT forbids skipping,
    // since earlier occurrences use it up.
    if (!rule.count && from > event.start) skip = std::max<std::int64_t>(((from - event.start) / kDay) / period, 2) - 2;
    std::uint64_t counted = 0;
    for (std::int64_t n = skip; n < skip + kMaxPeriods && n <= last_period; ++n) {
        for (const std::int64_t d : period_days(rule, interval, d0, n)) {
            // The first week or month can hold days before the start: with BYDAY=MO,WE and a
            // Wednesday start, that week's Monday is dropped without counting.
            if (d < d0) continue;
            const std::int64_t s = event.start + kDay * (d - d0);
            // An occurrence starting exactly at UNTIL is kept, one starting exactly at `to` is
            // not.
            if ((rule.until && s > *rule.until) || s >= to) return found;
            // Counting precedes the exclusion and range tests, so COUNT=3 with one excluded date
            // yields two occurrences, with no replacement.
            ++counted;
            if (rule.count && counted > *rule.count) return found;
            const std::int64_t e = s + duration;
            const bool excluded = std::any_of(event.exdates.begin(), event.exdates.end(), [s](std::int64_t x) {
                return x - s < kExdateTolerance && s - x < kExdateTolerance;
            });
            if (e > from && !excluded) found.emplace_back(s, e);
        }
    }
    return found;
}

}  // namespace vrk::calendar
