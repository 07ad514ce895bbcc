// What the user's dossier says about the people of a conversation, as one
// block of Russian text ready to be put into a model prompt: how to address
// each of them, the formal form, channel, copies, convenient times, time zone
// and the user's notes. Which prompt it goes into is the caller's.
#pragma once

#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// One line per participant address that has a card (an address repeated in
// another letter case counts once), under the heading line, ending in two line
// breaks; the empty text when no address has a card. A failing card read is
// the answer. Each card read takes the store lock itself.
Result<std::string> dossier_prompt_block(store::Store& store, const std::vector<std::string>& emails);

}  // namespace vrk::persons
