// Reading vCard text (one card or many, any version) into address-book
// entries: one entry per distinct e-mail address, carrying the name, phone,
// organisation and title of its card. Only reading; nothing here writes a card
// or touches the store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/book/book_entries.hpp"

namespace vrk::book {

// The entries in the order their addresses appear, each address lower-cased,
// holding an "@", and given once (its first card wins). A card without an
// address, or one the text leaves open, gives nothing. Never fails.
std::vector<BookEntry> parse_vcards(std::string_view text);

// The value with the escapes "\n" and "\N" as spaces, "\,", "\;" and "\\"
// resolved, then trimmed. Escaped line breaks become spaces: a name or a phone
// is shown on one line.
std::string vcard_unescape(std::string_view value);

}  // namespace vrk::book
