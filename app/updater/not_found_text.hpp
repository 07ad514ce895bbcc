// Whether the text of a failed download or installation means that the thing
// asked for is not on the server, so the update installer can tell a missing
// package from other failures. The installer's own messages are not here.
#pragma once

#include <string_view>

namespace vrk::updater {

// "404" anywhere, or "not found" in any mix of ASCII case.
bool is_not_found_text(std::string_view text);

}  // namespace vrk::updater
