/*
 * Screens a UID that came from outside and supplies a new one when none is left.
 * meeting_uid_or_new keeps any UID it is given without checking it, so the screening belongs
 * before it.
 */
#include "app/commands/meeting_uid.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/time/unix_time.hpp"

namespace vrk::commands {

std::optional<std::string> meeting_uid_accepted(std::optional<std::string> uid) {
    if (!uid || uid->size() < 6 || uid->size() > 199 || !uid->starts_with("vorna-")) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(uid->data());
    const auto length = static_cast<std::int32_t>(uid->size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past a whole character and gives a negative c for malformed UTF-8, which
        // must not reach the white-space lookup.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) return std::nullopt;
    }
    return uid;
}

std::string meeting_uid_or_new(std::optional<std::string> uid, std::string_view organiser, std::int64_t now_ms) {
    if (uid) return std::move(*uid);
    std::string_view domain = "vorna";
    if (const auto at = organiser.find('@'); at != std::string_view::npos) {
        domain = organiser.substr(at + 1);
        // Without a second "@" find gives npos, and substr then keeps the whole rest.
        domain = domain.substr(0, domain.find('@'));
    }
    // At 1000 ms, an organiser without "@" gives "vorna-1000@vorna".
    return "vorna-" + std::to_string(now_ms) + "@" + std::string(domain);
}

std::string meeting_uid_or_new(std::optional<std::string> uid, std::string_view organiser) {
    return meeting_uid_or_new(std::move(uid), organiser, time::unix_ms_now());
}

}  // namespace vrk::commands
