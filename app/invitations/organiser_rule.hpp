// Whether a stored meeting is the user's own to change or call off, and from
// which of the user's mailboxes it goes out. The letters that follow are
// meeting_edit_letters.hpp's and meeting_cancellation.hpp's.
#pragma once

#include <string_view>
#include <vector>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/user_identity.hpp"

namespace vrk::invitations {

// The organiser (already lower-cased) is one of the user's addresses or
// mailboxes, ignoring ASCII letter case. An empty organiser is nobody's, so
// anybody's: the caller decides what that allows.
bool user_organises(std::string_view organizer, const persons::UserIdentity& identity,
                    const std::vector<mail::AccountSummary>& accounts);

// The first mailbox with the organiser's address in any ASCII case, or null.
const mail::AccountSummary* organiser_mailbox(const std::vector<mail::AccountSummary>& accounts,
                                              std::string_view organizer);

}  // namespace vrk::invitations
