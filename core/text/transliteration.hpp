// Russian letters spelled in Latin the way people spell their names in mail
// addresses (ж as zh, щ as sch, the hard and soft signs dropped). Only the
// lower-case Russian alphabet is mapped; guessing the reverse is not here.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// The Latin spelling of one character: a lower-case Russian letter's per the
// table, any other character (capitals included) as itself in UTF-8.
std::string transliterate_ru(char32_t c);

// The spelling of every character of a UTF-8 text, in order.
std::string transliterate_ru(std::string_view text);

}  // namespace vrk::text
