/*
 * Picks a display name from two store reads, turning to the user's identity only when the
 * mailbox's account gives no usable name.
 */
#include "core/chat/own_display_name.hpp"

#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/user_identity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {

std::string chat_display_name(store::Store& store, std::string_view account_id) {
    if (auto account = mail::find_account(store, account_id)) {
        const std::string_view sender = text::trim(account->sender_name);
        if (!sender.empty() && sender.find('@') == std::string_view::npos)
            return std::string(sender);
    }
    auto identity = persons::user_identity(store);
    // An identity without names ends here too, because front() needs a non-empty list.
    if (!identity || identity->names.empty()) return {};
    return identity->names.front();
}

}  // namespace vrk::chat
