// The Telegram application key the build carries, if any: an application id
// and hash set when the program is built (VRK_TG_API_ID, VRK_TG_API_HASH).
// Sign-in uses it in place of a key of the user's own; its values are shown
// nowhere. The user's own key in the vault is app/secrets' business.
#pragma once

#include <optional>
#include <string_view>

#include "app/secrets/telegram_records.hpp"

namespace vrk::telegram {

// The key from its two texts: the id trimmed and read as a signed 32-bit decimal
// number (one optional sign, digits only), the hash trimmed. Nothing when the id
// does not read or either text is empty.
std::optional<secrets::SavedApp> app_key_from_texts(std::string_view id, std::string_view hash);

// The key of this build, or nothing.
std::optional<secrets::SavedApp> tg_builtin_app();

}  // namespace vrk::telegram
