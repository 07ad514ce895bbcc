/*
 * Builds the key through alnum_lower, so "Send report!" and "send-report" both give "sendreport".
 */
#include "app/commands/match_key.hpp"

#include "core/text/similarity.hpp"

namespace vrk::commands {

std::string text_match_key(std::string_view text) { return text::alnum_lower(text); }

}  // namespace vrk::commands
