/*
 * Builds a short Russian phrase by searching the upper-cased rule text for known pieces, without
 * parsing it into a structure. recurrence_label picks the frequency words, and until_words adds
 * the end date or nothing.
 */
#include "core/calendar/recurrence_words.hpp"

#include <chrono>
#include <cstdio>

#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// Expects upper-case text. The first part starting with UNTIL= decides: if its date is malformed,
// the result is empty and later parts are not tried.
std::string until_words(const std::string& rule) {
    constexpr std::string_view kUntil = "UNTIL=";
    std::string_view rest = rule;
    while (!rest.empty()) {
        const auto cut = rest.find(';');
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (!part.starts_with(kUntil)) continue;
        // Eight characters cover the date and cut off any time: 20261231T205959Z becomes
        // 31.12.2026.
        const std::string_view digits = part.substr(kUntil.size(), 8);
        if (digits.size() != 8) return {};
        int value[3] = {0, 0, 0};
        const std::size_t widths[3] = {4, 2, 2};
        std::size_t at = 0;
        for (int i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < widths[i]; ++k, ++at) {
                if (digits[at] < '0' || digits[at] > '9') return {};
                value[i] = value[i] * 10 + (digits[at] - '0');
            }
        const std::chrono::year_month_day day{std::chrono::year(value[0]), std::chrono::month(value[1]),
                                              std::chrono::day(value[2])};
        // Digits alone do not make a date; 20260230 passes the loop and is refused here.
        if (!day.ok()) return {};
        char out[16];
        std::snprintf(out, sizeof out, "%02d.%02d.%04d", value[2], value[1], value[0]);
        return std::string(" до ") + out;
    }
    return {};
}

}  // namespace

std::string recurrence_label(std::string_view rrule) {
    if (rrule.empty()) return {};
    const std::string rule = text::to_upper(rrule);
    const auto has = [&](std::string_view piece) { return rule.find(piece) != std::string::npos; };
    const char* words = "повторяется";
    // The narrower weekday test must precede the plain daily one, which would match the same rule.
    if (has("FREQ=DAILY") && has("BYDAY=MO,TU,WE,TH,FR")) words = "по будням";
    else if (has("FREQ=DAILY")) words = "каждый день";
    else if (has("FREQ=WEEKLY") && has("INTERVAL=2")) words = "раз в две недели";
    else if (has("FREQ=WEEKLY")) words = "каждую неделю";
    else if (has("FREQ=MONTHLY")) words = "каждый месяц";
    return std::string(", ") + words + until_words(rule);
}

}  // namespace vrk::calendar
