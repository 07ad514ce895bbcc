/*
 * Header fields are cut into pieces, each piece is reduced to a bare lower-case address, and one
 * set shared by the whole call lets only its first occurrence into the ordered result.
 */
#include "core/mail/letters/letter_participants.hpp"

#include <string_view>
#include <unordered_set>

#include "core/text/unicode.hpp"

namespace vrk::mail {

namespace {

std::string address_of(std::string_view piece) {
    piece = text::trim(piece);
    // The last "<" counts, so one inside the display name does no harm: "A <b> <X@Y>" gives "x@y".
    if (auto open = piece.rfind('<'); open != std::string_view::npos) piece.remove_prefix(open + 1);
    while (piece.ends_with('>')) piece.remove_suffix(1);
    return text::to_lower(text::trim(piece));
}

}  // namespace

std::vector<std::string> participant_addresses(std::span<const MessageDetail> letters) {
    std::vector<std::string> addresses;
    std::unordered_set<std::string> seen;
    auto take = [&](std::string_view piece) {
        std::string address = address_of(piece);
        // Empty pieces fall out here, and so does half a quoted name: "Doe, Ann" <a@b> is split at
        // its comma, the first half has no "@", the second gives a@b.
        if (address.find('@') != std::string::npos && seen.insert(address).second) addresses.push_back(std::move(address));
    };
    auto take_list = [&](std::string_view list) {
        for (std::size_t start = 0;;) {
            const auto comma = list.find(',', start);
            take(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    };
    for (const auto& letter : letters) {
        take(letter.summary.from_addr);
        take_list(letter.to);
        take_list(letter.cc);
    }
    return addresses;
}

}  // namespace vrk::mail
