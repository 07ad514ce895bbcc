// The user as the writer's prompts present him, and the tests that decide
// whether a text speaks of him: by address, by name, by the short forms of his
// given name, or by his own organisation's name. Gathering the identity from
// the store is core/persons/user_identity; nothing here reads the store.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/persons/user_identity.hpp"

namespace vrk::writer {

using persons::UserIdentity;

// The short forms of the user's given names ("Саша" for "Александр"), in the
// given-name table's order, each once; empty when no word of a name is a given
// name the table knows.
std::vector<std::string> name_words(const UserIdentity& identity);

// The identity block that opens a system prompt: a heading, the names, the
// short forms with the form of address, the addresses, the signature on one
// line, the user's own description, and the closing line that everybody else
// is somebody else. Lines without material are left out; ends with "\n".
std::string prompt_block(const UserIdentity& identity);

// Whether the text holds one of the user's addresses or names. A name of two or
// more words is also found by its last word (the surname) when that has at
// least four characters. A blank text mentions nobody.
bool is_mentioned_in(const UserIdentity& identity, std::string_view text);

// Whether a word of at least five characters of the text (generic words such as
// "компания" aside) stands in the user's signature or description: the text
// names the user's own organisation.
bool name_in_text(const UserIdentity& identity, std::string_view text);

// Whether the trimmed, lower-cased text equals an entry of the list, the letters
// A–Z compared without case: a sender address tested against the user's.
bool equals_any_ignore_case(std::span<const std::string> list, std::string_view text);

}  // namespace vrk::writer
