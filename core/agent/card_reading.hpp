// Reading one action card out of the JSON a model wrote in its final answer:
// the type words it may use in English or Russian, the fallback keys of each
// field, and the fields without which a card is of no use. Writing cards for
// the front end is agent_card.hpp; finding the cards in a reply is agent_step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/agent/agent_card.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::agent {

// Nothing when the value is no object, has no usable type or lacks what the
// card's kind needs.
std::optional<AgentCard> parse_agent_card(const json::Value& value);

// The trimmed string under `key`; nothing when it is missing, no string, blank
// or the word "null" that models write for an absent date.
std::optional<std::string> card_optional_text(const json::Value& value, std::string_view key);

}  // namespace vrk::agent
