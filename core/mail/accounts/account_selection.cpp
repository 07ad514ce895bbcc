/*
 * Tests an account id against a selection by linear search; the absent case is checked before
 * dereferencing.
 */
#include "core/mail/accounts/account_selection.hpp"

#include <algorithm>

namespace vrk::mail {

bool account_selected(const AccountSelection& selection, std::string_view account_id) {
    return !selection || selection->empty() ||
           std::find(selection->begin(), selection->end(), account_id) != selection->end();
}

}  // namespace vrk::mail
