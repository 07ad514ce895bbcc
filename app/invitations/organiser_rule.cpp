/*
 * Compares an organiser's address with the user's known addresses first and the mailboxes second,
 * reusing the mailbox lookup for the second half.
 */
#include "app/invitations/organiser_rule.hpp"

#include "core/text/ascii_case.hpp"

namespace vrk::invitations {

bool user_organises(std::string_view organizer, const persons::UserIdentity& identity,
                    const std::vector<mail::AccountSummary>& accounts) {
    for (const auto& address : identity.addrs)
        if (text::equal_ignoring_ascii_case(address, organizer)) return true;
    return organiser_mailbox(accounts, organizer) != nullptr;
}

// The result points into `accounts`, so it is valid only while the caller's vector lives
// unchanged.
const mail::AccountSummary* organiser_mailbox(const std::vector<mail::AccountSummary>& accounts,
                                              std::string_view organizer) {
    for (const auto& account : accounts)
        if (text::equal_ignoring_ascii_case(account.email, organizer)) return &account;
    return nullptr;
}

}  // namespace vrk::invitations
