/*
 * Trims white space first, because a blank outside the brackets would stop the two loops that
 * strip them.
 */
#include "core/mail/angle_address.hpp"

#include "core/text/unicode.hpp"

namespace vrk::mail {

std::string strip_angle_part(std::string_view text) {
    text = text::trim(text);
    while (!text.empty() && (text.front() == '<' || text.front() == '>')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '<' || text.back() == '>')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace vrk::mail
