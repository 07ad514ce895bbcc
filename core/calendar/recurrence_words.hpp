// The Russian words a meeting letter uses for a recurrence rule ("каждую
// неделю до 31.12.2026"). Expanding a rule into occurrences is recurrence.hpp.
#pragma once

#include <string>
#include <string_view>

namespace vrk::calendar {

// "" for no rule; otherwise ", " and the words of the rule's frequency (", по
// будням", ", каждый день", ", раз в две недели", ", каждую неделю", ", каждый
// месяц", else ", повторяется") and, when its first UNTIL= starts with a date,
// " до " and that date as dd.mm.yyyy. Letter case of the rule does not matter.
std::string recurrence_label(std::string_view rrule);

}  // namespace vrk::calendar
