// The user's own card: every address of the user's mailboxes (and the extra
// ones he declared) on one card, with his primary address, his name and the
// category "я". Telling the user apart from others in letters is not here.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// Establishes the own card and answers its id; none when the user has no
// address yet. Of several cards holding the user's addresses the smallest id
// survives and the others are merged into it; with none, the card of the
// primary address is found or made. A category the user chose (other than
// empty or "сервис") is kept; an unknown name keeps the card's name. Runs in
// full on every call, each step taking the store lock itself; what earlier
// steps wrote stays when a later one fails. `now` is the Unix second of a
// new card or merge.
Result<std::optional<std::int64_t>> owner_person(store::Store& store, std::int64_t now);

}  // namespace vrk::persons
