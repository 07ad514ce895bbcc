// Sentences and Russian date phrases of letter text: the splitter that cuts a
// text into the sentences the text tests walk, and the resolver that turns
// "15 мая", "до 15.03", "завтра" or "в пятницу" into a calendar day. Pure
// functions over text; they never fail and keep no state but the patterns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::proposals {

using CalendarDate = std::chrono::year_month_day;

// A resolved date phrase: the day it names and the byte span of the whole
// match, preposition included ("до 15.03", not only the digits).
struct DatePhrase {
    CalendarDate date;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The calendar day of a Unix time at the fixed offset UTC+3 (no daylight
// saving): the day the user lives in. A time beyond the calendar's range counts
// as 1 January 1970.
CalendarDate calendar_day_utc3(std::int64_t unix_seconds);

// The sentences of a text in order: cut after every line feed, "!" and "?",
// and after a "." followed by white space; white space collapsed to single
// blanks; pieces shorter than 9 characters dropped. A quoted reply line comes
// back as a sentence of its own that begins with ">".
std::vector<std::string> split_sentences(std::string_view text);

// The first date phrase of the text read from `base_day`. The kinds are tried
// in a fixed order (a month-name date, a numeric date, today/tomorrow, a
// weekday) and the first kind found anywhere decides, even when its match is no
// valid date: then there is no result.
std::optional<DatePhrase> parse_date_phrase(std::string_view text, CalendarDate base_day);

// The day the first date phrase of the text names, read from the Moscow day of
// the moment.
std::optional<CalendarDate> parse_date_phrase_at(std::string_view text, std::int64_t unix_seconds);

// Every day the text's date phrases name, in the order found: each search goes
// on after the phrase found before, so a phrase of a lower kind standing before
// it is skipped for good («завтра, а потом 20 июня» gives only 20 June).
std::vector<CalendarDate> due_date_from_phrase(std::string_view text, std::int64_t unix_seconds);

}  // namespace vrk::proposals
