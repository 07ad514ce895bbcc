/*
 * Rules out texts that cannot be a job title or an organisation name by their length, characters
 * and wording. Both checks trim first and measure in characters, not bytes, so Cyrillic text is
 * not counted double.
 */
#include "core/persons/position_plausibility.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/mail/contacts/contact_details.hpp"
#include "core/mail/contacts/display_name_words.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

bool is_plausible_role(std::string_view text) {
    const std::string_view role = text::trim(text);
    const std::size_t chars = text::char_count(role);
    if (chars < 2 || chars > 40) return false;
    if (role.find(':') != std::string_view::npos || role.find('@') != std::string_view::npos) return false;
    if (role == "http") return false;
    static constexpr std::array<std::string_view, 8> kHeaderWords = {"тема", "subject", "from", "sent",
                                                                      "кому", "дата",    "re:",  "fw:"};
    const std::string lowered = text::to_lower(role);
    // The header words are looked for anywhere in the lower-cased text, so "Subject line" is
    // refused for "subject".
    if (std::ranges::any_of(kHeaderWords, [&](std::string_view w) { return lowered.find(w) != std::string::npos; }))
        return false;
    // Doubling avoids a rounded half: of 7 characters, 3 letters are too few (6 < 7) and 4 are
    // enough.
    if (mail::count_name_letters(role) * 2 < chars) return false;
    return !mail::looks_like_person_name(role);
}

bool is_plausible_org(std::string_view text) {
    const std::string_view org = text::trim(text);
    const std::size_t chars = text::char_count(org);
    if (chars < 2 || chars > 60 || org.find('@') != std::string_view::npos) return false;
    // "acme.com" is refused, while "Acme Inc." passes because of its space.
    return org.find('.') == std::string_view::npos || org.find(' ') != std::string_view::npos;
}

}  // namespace vrk::persons
