/*
 * Reads the whole account list and scans it for the id, so each lookup costs a full listing.
 */
#include "app/accounts/find_account.hpp"

#include <string>

namespace vrk::accounts {

Result<mail::AccountSummary> find_account(store::Store& store, std::string_view account_id) {
    VRK_TRY_ASSIGN(std::vector<mail::AccountSummary> accounts, mail::list_accounts(store));
    // Non-const, so that the match can be moved out.
    for (auto& account : accounts)
        if (account.id == account_id) return std::move(account);
    return CoreError::not_found(std::string(account_id));
}

}  // namespace vrk::accounts
