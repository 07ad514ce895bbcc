// Letters and parts whose headers run straight into their text, without the
// blank line that ends a header block. GMime skips such lines as headers with
// invalid names, and the text goes with them; mature readers take the first
// line that is no header as the start of the body, and so do we.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// `not_headers` are the starts of the lines that the parser could not read as
// headers (its invalid-header-name warnings). Answers the source with a blank
// line put before the first such line of each header block, or nothing when
// no line needs one. A line right after a boundary or at the very start (an
// mbox "From " line) is left alone: only a line after a header ends a block.
std::optional<std::string> with_header_ends(std::string_view raw, std::vector<std::int64_t> not_headers);

}  // namespace vrk::mail
