// Date phrases are resolved against a base day only; the zone is applied once,
// when a Unix time becomes that day. Numbers are read from ASCII digits alone:
// a match in other digits (which the Unicode patterns accept) names no date.
#include "core/proposals/date_phrase.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <limits>

#include "core/proposals/letter_patterns.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kUtc3Offset = 10'800;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Counted in characters after white space is collapsed, closing mark included: "До 5 мая" has 8
// and is dropped, "До 5 мая." has 9 and stays.
constexpr std::size_t kMinSentenceChars = 9;
// A month-and-day date without a year that lies more than this far back is
// read as next year's.
constexpr days kPastGrace{60};

// month_date takes the index plus one as the month number, so the calendar order must hold. The
// words are compared in lower case and must agree with kGenitiveMonthNames in letter_patterns.cpp:
// a month matched there but absent here names no date.
constexpr std::array<std::string_view, 12> kGenitiveMonths = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря",
};

// The first and last day a CalendarDate can hold; calendar_day_utc3 tests its day number against
// them before it converts.
const sys_days kFirstDay = sys_days{std::chrono::year::min() / std::chrono::January / 1};
const sys_days kLastDay = sys_days{std::chrono::year::max() / std::chrono::December / 31};

// Nine digits at most keep the value, up to 999,999,999, inside a 32-bit int. An absent group, an
// empty one or a digit outside ASCII gives nothing rather than zero; leading zeros are fine, "03"
// is 3.
std::optional<int> ascii_number(std::optional<std::string_view> digits) {
    if (!digits || digits->empty() || digits->size() > 9) return std::nullopt;
    int value = 0;
    for (char c : *digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The year comes in wide so that nearest_year's "base year + 1" is tested against the calendar
// before it is narrowed. Zero and negative parts are refused before the unsigned casts; ok() then
// refuses days the month lacks, so 29.02.2025 gives nothing instead of rolling over to March.
std::optional<CalendarDate> make_date(long long y, int m, int d) {
    if (y < static_cast<int>(std::chrono::year::min()) || y > static_cast<int>(std::chrono::year::max()) || m < 1 ||
        d < 1)
        return std::nullopt;
    const CalendarDate date{std::chrono::year{static_cast<int>(y)}, std::chrono::month{static_cast<unsigned>(m)},
                            std::chrono::day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

// A day and month without a year: this year's, unless that lies more than the
// grace period back, then next year's.
std::optional<CalendarDate> nearest_year(int month, int day, CalendarDate base_day) {
    const long long base_year = static_cast<int>(base_day.year());
    // The day must exist in the base year before any other year is thought of: 29 February read in
    // 2025 gives nothing.
    const auto this_year = make_date(base_year, month, day);
    if (!this_year) return std::nullopt;
    // From a base of 10 March 2025, 9 January plus 60 days is 10 March, not earlier, so it stays
    // in 2025; 8 January reaches only 9 March and becomes 2026. The year only ever moves forward:
    // "20 декабря" read in early January is the December to come.
    if (sys_days{*this_year} + kPastGrace < sys_days{base_day}) return make_date(base_year + 1, month, day);
    return this_year;
}

// Two-digit years fall in this century, 25 as 2025 and 99 as 2099; a three-digit year stays as
// written.
int full_year(int written) { return written < 100 ? written + 2000 : written; }

std::optional<CalendarDate> month_date(std::string_view text, const text::PatternMatch& m, CalendarDate base_day) {
    const auto day = ascii_number(m.group(text, 1));
    if (!day) return std::nullopt;
    // The pattern ignores case, the month table does not, so "МАЯ" has to be lowered before the
    // comparison.
    const std::string month_word = text::to_lower(m.group(text, 2).value_or(""));
    int month = 0;
    for (std::size_t i = 0; i < kGenitiveMonths.size(); ++i)
        if (kGenitiveMonths[i] == month_word) month = static_cast<int>(i) + 1;
    if (month == 0) return std::nullopt;
    // A written year is taken as it stands, without the grace period: "15 мая 2019" stays in 2019
    // however late it is read.
    if (m.groups.size() > 3 && m.groups[3]) {
        const auto year = ascii_number(m.group(text, 3));
        if (!year) return std::nullopt;
        return make_date(*year, month, *day);
    }
    return nearest_year(month, *day, base_day);
}

std::optional<CalendarDate> numeric_date(std::string_view text, const text::PatternMatch& m, CalendarDate base_day) {
    // Group 1 is set only when the full day.month.year form matched; otherwise the short form
    // after a preposition did, and its numbers are in groups 4 and 5.
    if (m.groups[1]) {
        const auto day = ascii_number(m.group(text, 1));
        const auto month = ascii_number(m.group(text, 2));
        const auto year = ascii_number(m.group(text, 3));
        if (!day || !month || !year) return std::nullopt;
        return make_date(full_year(*year), *month, *day);
    }
    const auto day = ascii_number(m.group(text, 4));
    const auto month = ascii_number(m.group(text, 5));
    // A clock time written with a dot, such as "до 15.30", ends here, since 30 is no month.
    if (!day || !month || *day >= 32 || *month >= 13) return std::nullopt;
    // "до 15.03.2025г": the full form failed at the letter after the year, so
    // the year is read here from the digits after the dot.
    const std::size_t end = m.end();
    if (end < text.size() && text[end] == '.') {
        std::size_t digits_end = end + 1;
        while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') ++digits_end;
        // In "до 15.03.2025г" the match ends after "03" and four digits follow the dot. A dot that
        // merely closes the sentence has a count of 0 and falls through to the nearest year. The
        // span reported for the phrase still ends before the year.
        const std::size_t count = digits_end - end - 1;
        if (count == 2 || count == 4) {
            // The scan let through ASCII digits only, two or four of them, so there is a value to
            // dereference.
            const auto year = ascii_number(text.substr(end + 1, count));
            return make_date(full_year(*year), *month, *day);
        }
    }
    return nearest_year(*month, *day, base_day);
}

CalendarDate relative_day(std::string_view text, const text::PatternMatch& m, CalendarDate base_day) {
    const std::string word = text::to_lower(m.group(text, 1).value_or(""));
    // The pattern admits three words, so whatever is neither of the first two is "послезавтра".
    const int ahead = word == "сегодня" ? 0 : word == "завтра" ? 1 : 2;
    return CalendarDate{sys_days{base_day} + days{ahead}};
}

CalendarDate next_weekday(std::string_view text, const text::PatternMatch& m, CalendarDate base_day) {
    const std::string word = text::to_lower(m.group(text, 1).value_or(""));
    // Three letters tell the weekdays apart whatever the case ending, "среду" or "среда". Sunday
    // has no branch and is the starting value.
    const std::string_view stem = text::prefix_chars(word, 3);
    unsigned wanted = 0;  // Sunday
    if (stem == "пон") wanted = 1;
    else if (stem == "вто") wanted = 2;
    else if (stem == "сре") wanted = 3;
    else if (stem == "чет") wanted = 4;
    else if (stem == "пят") wanted = 5;
    else if (stem == "суб") wanted = 6;
    sys_days day = sys_days{base_day};
    // Stepping before testing makes the result 1 to 7 days ahead: "в пятницу" read on a Friday is
    // the Friday a week later.
    do {
        day += days{1};
    } while (std::chrono::weekday{day} != std::chrono::weekday{wanted});
    return CalendarDate{day};
}

// Closes the sentence gathered in the buffer. The buffer is emptied even when the piece is too
// short to keep, so dropped text never runs into the next sentence.
void end_sentence(std::string& buffer, std::vector<std::string>& sentences) {
    std::string sentence;
    std::size_t chars = 0;
    bool pending_blank = false;
    int32_t i = 0;
    const auto size = static_cast<int32_t>(buffer.size());
    while (i < size) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(buffer.data()), i, size, c);
        // Ill-formed UTF-8 gives a negative c; such bytes are copied unchanged and counted as one
        // character. A blank is only remembered here and written once another character follows,
        // which strips leading and trailing white space.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            pending_blank = !sentence.empty();
            continue;
        }
        if (pending_blank) {
            sentence += ' ';
            ++chars;
            pending_blank = false;
        }
        sentence.append(buffer, static_cast<std::size_t>(at), static_cast<std::size_t>(i - at));
        ++chars;
    }
    if (chars >= kMinSentenceChars) sentences.push_back(std::move(sentence));
    buffer.clear();
}

}  // namespace

CalendarDate calendar_day_utc3(std::int64_t unix_seconds) {
    // Tested before the addition, because signed overflow is undefined.
    if (unix_seconds > std::numeric_limits<std::int64_t>::max() - kUtc3Offset) return CalendarDate{sys_days{}};
    const std::int64_t shifted = unix_seconds + kUtc3Offset;
    std::int64_t day_number = shifted / kSecondsPerDay;
    // Division truncates toward zero, so days before 1970 need one step down: -10,801 shifts to
    // -1, divides to 0 and becomes day -1, 31 December 1969.
    if (shifted % kSecondsPerDay < 0) --day_number;
    if (day_number < kFirstDay.time_since_epoch().count() || day_number > kLastDay.time_since_epoch().count())
        return CalendarDate{sys_days{}};
    return CalendarDate{sys_days{days{day_number}}};
}

std::vector<std::string> split_sentences(std::string_view text) {
    std::vector<std::string> sentences;
    std::string buffer;
    const auto size = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < size) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, size, c);
        buffer.append(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
        // The last character never cuts here; the call after the loop closes what is left. A "."
        // below therefore has at least one byte after it to look at.
        if (i >= size) break;
        bool ends = c == '\n' || c == '!' || c == '?';
        if (c == '.') {
            int32_t next_at = i;
            UChar32 next;
            U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next_at, size, next);
            // A dot inside "15.03" or "9.00" is followed by a digit and does not cut, so dates and
            // times reach the patterns whole.
            ends = next >= 0 && u_isUWhiteSpace(next);
        }
        if (ends) end_sentence(buffer, sentences);
    }
    end_sentence(buffer, sentences);
    return sentences;
}

std::optional<DatePhrase> parse_date_phrase(std::string_view text, CalendarDate base_day) {
    // The offsets count bytes in the text passed in, which lets due_date_from_phrase cut its
    // remainder at the end of the match.
    auto phrase = [](const text::PatternMatch& m, std::optional<CalendarDate> date) -> std::optional<DatePhrase> {
        if (!date) return std::nullopt;
        return DatePhrase{*date, m.start(), m.end()};
    };
    if (auto m = month_date_regex().first_match(text)) return phrase(*m, month_date(text, *m, base_day));
    if (auto m = short_date_regex().first_match(text)) return phrase(*m, numeric_date(text, *m, base_day));
    if (auto m = relative_day_regex().first_match(text)) return phrase(*m, relative_day(text, *m, base_day));
    if (auto m = weekday_regex().first_match(text)) return phrase(*m, next_weekday(text, *m, base_day));
    return std::nullopt;
}

std::optional<CalendarDate> parse_date_phrase_at(std::string_view text, std::int64_t unix_seconds) {
    if (auto phrase = parse_date_phrase(text, calendar_day_utc3(unix_seconds))) return phrase->date;
    return std::nullopt;
}

std::vector<CalendarDate> due_date_from_phrase(std::string_view text, std::int64_t unix_seconds) {
    const CalendarDate base_day = calendar_day_utc3(unix_seconds);
    std::vector<CalendarDate> dates;
    std::string_view rest = text;
    // All phrases are read from the same base day, and repeated days are kept. A match that is no
    // valid date gives no phrase, so it ends the search and later phrases are not read.
    while (auto phrase = parse_date_phrase(rest, base_day)) {
        dates.push_back(phrase->date);
        // With an end of 0 the remainder would not shrink and the loop would not finish.
        if (phrase->end == 0 || phrase->end >= rest.size()) break;
        rest.remove_prefix(phrase->end);
    }
    return dates;
}

}  // namespace vrk::proposals
