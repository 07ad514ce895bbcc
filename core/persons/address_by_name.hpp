// Turning a recipient named by first name and surname into an address: the
// one card whose name fits, else the most used contact of exactly that name.
// Text that already is an address comes back cleaned.
#pragma once

#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// A text with "@", or without any word of 3 characters, comes back trimmed and
// without angle brackets at its ends, untouched by the store. Otherwise the
// single card sharing two word stems (one for a one-word name) answers with its
// chosen address or its smallest one; several cards, none, or a card without
// an address leave it to the contacts. The empty text when nothing answers.
// Holds the store lock for the whole search.
Result<std::string> resolve_person_email(store::Store& store, std::string_view name);

}  // namespace vrk::persons
