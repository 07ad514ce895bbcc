// Whom a letter's greeting speaks to: a person by name, a whole group, or
// nobody in particular, and whether that person is the user. Only the first
// lines of a letter are read; the rest of the body never decides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/writer/identity.hpp"

namespace vrk::writer {

// The name the greeting addresses («Добрый день, Иван!» gives «Иван»), the
// single entry "*" for a greeting to a group («Коллеги, добрый день!»), or
// nothing. At most one entry.
std::vector<std::string> greeting_names(std::string_view body);

enum class AddresseeKind {
    User,     // the greeting names the user
    Other,    // it names somebody who is not the user
    General,  // it names nobody, or a whole group
};

// Short forms of the given name are not consulted: a greeting «Саша, …» to an
// Александр reads as somebody else unless "Саша" is one of his names.
AddresseeKind addressee_kind(const UserIdentity& identity, std::string_view body);

}  // namespace vrk::writer
