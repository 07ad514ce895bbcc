/*
 * Picks the event calendars out of a multistatus listing and gives each the name the user sees.
 * The answer is cut into response blocks, each block is judged by its resource type and component
 * set, and a block that passes becomes a DavCalendar whose name has gone through
 * calendar_display_name. Blocks that do not pass are skipped without an error, so an unreadable
 * answer gives an empty list.
 */
#include "core/calendar/caldav/calendar_listing.hpp"

#include <unicode/utf8.h>

#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::calendar::caldav {
namespace {

void erase_all(std::string& s, std::string_view word) {
    // The search goes on at the place of the erasure, since the text behind the word has moved up
    // to it.
    for (std::size_t at = s.find(word); at != std::string::npos; at = s.find(word, at))
        s.erase(at, word.size());
}

// The text without the characters at both ends that are neither letters nor digits.
std::string_view strip_to_alphanumeric(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A malformed sequence gives a negative c and is stripped like punctuation. On a break,
        // begin still points at the first byte of the character to keep.
        if (c >= 0 && text::is_word_char(static_cast<char32_t>(c))) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // Steps back over a whole UTF-8 character, but not past begin, so a multi-byte letter is
        // not cut in two.
        U8_PREV(bytes, begin, previous, c);
        if (c >= 0 && text::is_word_char(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

std::optional<DavCalendar> read_calendar_block(const DavResponseBlock& block) {
    const auto type = xml_tag_text(block.text, "resourcetype");
    if (!type || type->find("calendar") == std::string::npos) return std::nullopt;
    const auto components = xml_tag_text(block.text, "supported-calendar-component-set");
    // A server that names no components is taken to allow events; only a list without VEVENT rules
    // the collection out.
    if (components && !components->empty() && components->find("VEVENT") == std::string::npos)
        return std::nullopt;
    const auto name = xml_tag_text(block.text, "displayname");
    return DavCalendar{
        block.href,
        name && !name->empty() ? calendar_display_name(*name) : std::string("Календарь"),
        xml_tag_text(block.text, "calendar-color").value_or(std::string{}),
    };
}

std::vector<DavCalendar> parse_calendar_responses(std::string_view multistatus) {
    std::vector<DavCalendar> calendars;
    for (const auto& block : dav_response_blocks(multistatus))
        if (auto calendar = read_calendar_block(block)) calendars.push_back(std::move(*calendar));
    return calendars;
}

std::string calendar_display_name(std::string_view name) {
    std::string lower = text::to_lower(name);
    if (lower.find("stalwart") == std::string::npos) return std::string(name);
    erase_all(lower, "stalwart");
    erase_all(lower, "calendar");
    erase_all(lower, "календарь");
    // The rest stays lower-case: "Stalwart Calendar (Work)" leaves "  (work)" after the erasures,
    // then "work", and the result is "Ворна Календарь · work".
    const std::string_view rest = strip_to_alphanumeric(lower);
    if (rest.empty()) return "Ворна Календарь";
    return "Ворна Календарь · " + std::string(rest);
}

}  // namespace vrk::calendar::caldav
