/*
 * Hands the setting's text to the mail module's list splitter; a failed read is returned as an
 * error, unlike an unset setting.
 */
#include "core/persons/owner_emails.hpp"

#include "core/mail/parse/address_lists.hpp"
#include "core/store/store.hpp"

namespace vrk::persons {

Result<std::vector<std::string>> owner_emails(store::Store& store) {
    VRK_TRY_ASSIGN(auto setting, store.get_setting("owner_emails"));
    if (!setting) return std::vector<std::string>();
    return mail::email_list_items(*setting);
}

}  // namespace vrk::persons
