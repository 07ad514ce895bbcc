/*
 * Narrows a list of letters in place by a case-insensitive substring test on the sender, or hands
 * it back untouched when there is nothing to look for.
 */
#include "core/mail/letters/sender_filter.hpp"

#include <string>
#include <utility>

#include "core/text/unicode.hpp"

namespace vrk::mail {

std::vector<MessageSummary> search_mail_sender_filter(const json::Value& from, std::vector<MessageSummary> letters) {
    if (!from.is_string()) return letters;
    const std::string wanted = text::to_lower(text::trim(from.get_ref<const std::string&>()));
    if (wanted.empty()) return letters;
    // With " Shop " wanted becomes "shop", so "Workshop" stays whatever its address.
    std::erase_if(letters, [&](const MessageSummary& letter) {
        return text::to_lower(letter.from_name).find(wanted) == std::string::npos &&
               text::to_lower(letter.from_addr).find(wanted) == std::string::npos;
    });
    return letters;
}

}  // namespace vrk::mail
