/*
 * Forwards four common answer shapes to the encode_reply template, moving each answer along.
 */
#include "app/commands/reply.hpp"

namespace vrk::commands {

// The explicit template argument is essential: without it overload resolution would prefer this
// function, which would then call itself endlessly.
std::string encode_reply(std::vector<std::string> texts) { return encode_reply<std::vector<std::string>>(std::move(texts)); }

std::string encode_reply(std::optional<std::string> text) { return encode_reply<std::optional<std::string>>(std::move(text)); }

std::string encode_reply(json::Value value) { return encode_reply<json::Value>(std::move(value)); }

std::string encode_reply(std::vector<json::Value> values) { return encode_reply<std::vector<json::Value>>(std::move(values)); }

}  // namespace vrk::commands
