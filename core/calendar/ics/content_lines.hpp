// The lexical layer of iCalendar text: unfolding the physical lines and cutting
// one content line into its name, parameters and value. What a property means
// is the reader's (ics_reader.hpp); nothing here unescapes or interprets values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrk::calendar {

// (name in upper case, value without its surrounding double quotes), in line order.
using IcalParams = std::vector<std::pair<std::string, std::string>>;

struct ContentLine {
    std::string name;  // upper case
    IcalParams params;
    std::string value;  // as received: not trimmed, not unescaped
};

// The logical lines of a text: CR LF read as LF (a lone CR is no break), empty
// lines dropped, and a line beginning with a space or a tab joined to the line
// before it without that one character.
std::vector<std::string> unfold_lines(std::string_view text);

// Splits at the first colon outside double quotes; nothing when there is none.
// Parameters without "=" are dropped; values are not split at commas.
std::optional<ContentLine> split_content_line(std::string_view line);

// The value of the first parameter with that (upper-case) name.
const std::string* first_param(const IcalParams& params, std::string_view name);

// Upper-cases a name or keyword of the text; nearly always ASCII, so that case
// does not go through the full Unicode mapping.
std::string upper_keyword(std::string_view s);

}  // namespace vrk::calendar
