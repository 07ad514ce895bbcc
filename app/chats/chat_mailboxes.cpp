/*
 * Filters the stored mail accounts down to id and address pairs; a caller cannot tell a failed
 * read from an empty list.
 */
#include "app/chats/chat_mailboxes.hpp"

#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::chats {

std::vector<ChatMailbox> chat_mailboxes(store::Store& store) {
    std::vector<ChatMailbox> boxes;
    auto accounts = mail::list_accounts(store);
    if (!accounts) return boxes;
    for (const auto& account : *accounts)
        if (account.provider != mail::MailProvider::Demo) boxes.push_back({account.id, account.email});
    return boxes;
}

}  // namespace vrk::chats
