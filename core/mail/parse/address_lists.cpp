/*
 * Cuts address texts at separator bytes with split_any and keeps the pieces that hold "@", each
 * function with its own clean-up. bare_address is the exception: it takes its text as one address
 * and does not split. Quotes are not considered, so a comma inside a display name separates too.
 */
#include "core/mail/parse/address_lists.hpp"

#include <algorithm>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Pieces between any of the separator bytes, empty ones included.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
    // The pieces are views into the text and must not outlive it. There is always at least one:
    // "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find_first_of(separators, start);
        if (cut == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
}

bool has_at(std::string_view s) { return s.find('@') != std::string_view::npos; }

bool is_bare_address_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

}  // namespace

std::vector<std::string> email_list_items(std::string_view text) {
    std::vector<std::string> items;
    for (std::string_view piece : split_any(text, ",;\n ")) {
        piece = text::trim(piece);
        while (!piece.empty() && (piece.front() == '<' || piece.front() == '>')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == '<' || piece.back() == '>')) piece.remove_suffix(1);
        std::string item = text::to_lower(piece);
        if (has_at(item)) items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> address_list_items(std::string_view text) {
    std::vector<std::string> items;
    for (std::string_view piece : split_any(text, ",")) {
        piece = text::trim(piece);
        // The piece is kept whole, display name, brackets and letter case included.
        if (has_at(piece)) items.emplace_back(piece);
    }
    return items;
}

std::size_t count_list_addresses(std::string_view to, std::string_view cc) {
    std::size_t count = 0;
    for (std::string_view list : {to, cc}) {
        // Not trimmed, as white space cannot change whether a piece holds "@".
        for (std::string_view piece : split_any(list, ",")) count += has_at(piece) ? 1 : 0;
    }
    return count;
}

std::string bare_address(std::string_view text) {
    std::string_view s = text::trim(text);
    const std::size_t open = s.rfind('<');
    const std::size_t close = s.rfind('>');
    // The last bracket of each kind counts. The order check keeps a text like ">a<" from giving a
    // negative length; it stays whole and fails the character test.
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        s = s.substr(open + 1, close - open - 1);
    }
    std::string address = text::to_lower(text::trim(s));
    if (!has_at(address)) return {};
    if (!std::all_of(address.begin(), address.end(), is_bare_address_char)) return {};
    return address;
}

std::set<std::string> participant_addresses(const std::vector<std::string>& address_fields,
                                            const std::vector<std::string>& own_addresses) {
    std::set<std::string> participants;
    for (const std::string& field : address_fields) {
        for (std::string_view piece : split_any(field, ",")) {
            std::string address = text::to_lower(text::trim(piece));
            if (!has_at(address)) continue;
            if (std::find(own_addresses.begin(), own_addresses.end(), address) != own_addresses.end()) continue;
            // The set drops repeats, so an address in both To and Cc counts once.
            participants.insert(std::move(address));
        }
    }
    return participants;
}

}  // namespace vrk::mail
