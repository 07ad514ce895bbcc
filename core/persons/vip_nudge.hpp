// The question or request a letter from an important person asks of the user,
// kept beside that letter's reminder bookkeeping. Deciding whom to remind and
// when is the VIP-letter code's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// The stored question of the letter; absent when the letter has no nudge row or
// no question (an empty text is a question and comes back as such).
Result<std::optional<std::string>> vip_nudge_ask(store::Store& store, std::int64_t letter_id);

}  // namespace vrk::persons
