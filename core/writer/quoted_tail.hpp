// Cutting a letter's own words off the history it carries: the quoted or
// forwarded letter below, the quoted lines, the signature rule and the legal
// notices. What the cut text is then used for is each caller's business.
#pragma once

#include <string>
#include <string_view>

namespace vrk::writer {

// The body without its quoted or forwarded tail and without quoted ("> …")
// lines, trimmed. Header lines ("From:", "Тема:" …) end the body only below its
// first line, since a body may open with such a line of its own. Never fails.
std::string strip_quoted_tail(std::string_view body);

}  // namespace vrk::writer
