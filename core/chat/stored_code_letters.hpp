// Finding the chat service's login-code letter among the letters already in
// the local store, for when the ordinary mailbox synchronisation brought it
// in before the wait's own search of the mailbox did. Searching the mail
// server is core/mail/imap/login_code.hpp's.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::chat {

// Among the mailbox's 40 newest letters, those dated no earlier than two
// minutes before `since` (Unix seconds) whose subject carries a code not yet
// tried: the newest one is marked seen and its code answered.
Result<std::optional<std::string>> find_login_code_in_store(store::Store& store, std::string_view account_id,
                                                            std::int64_t since, const std::set<std::string>& tried);

}  // namespace vrk::chat
