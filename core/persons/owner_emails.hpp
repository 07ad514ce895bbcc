// The extra addresses the user declared as his own (setting "owner_emails"),
// besides those of his mail accounts. Changing the setting is the front end's.
#pragma once

#include <string>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// The setting split at ",", ";", line feeds and spaces; each piece trimmed,
// stripped of "<" in front and ">" behind, lower-cased, and kept when it holds
// "@". Unset reads as no addresses. Takes the store lock itself.
Result<std::vector<std::string>> owner_emails(store::Store& store);

}  // namespace vrk::persons
