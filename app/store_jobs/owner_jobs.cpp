/*
 * Collects four store reads first and fills the record only after all have succeeded, so a failure
 * never yields a half-filled owner.
 */
#include "app/store_jobs/owner_jobs.hpp"

#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/owner_emails.hpp"
#include "core/persons/user_identity.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::jobs {

Result<records::OwnerInfo> owner_info_job(store::Store& store) {
    VRK_TRY_ASSIGN(auto identity, persons::user_identity(store));
    VRK_TRY_ASSIGN(auto manual_names, store.get_setting("owner_names"));
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    VRK_TRY_ASSIGN(auto extra, persons::owner_emails(store));

    records::OwnerInfo owner;
    owner.names = std::move(identity.names);
    owner.addrs = std::move(identity.addrs);
    owner.signature = std::move(identity.signature);
    // A setting that was never stored becomes the empty text, not an error.
    owner.manual_names = manual_names.value_or("");
    owner.about = std::move(identity.about);
    // One entry per mailbox, duplicates kept: the settings tag each address by it.
    for (const auto& account : accounts) owner.account_addrs.push_back(text::to_lower(account.email));
    owner.extra_addrs = std::move(extra);
    // Lowercased like the mailbox addresses above, so the two compare equal: Ivan@Host and
    // ivan@host give the same text. The earlier moves took other members of `identity`, so
    // `primary` is still intact.
    owner.primary = text::to_lower(identity.primary);
    return owner;
}

}  // namespace vrk::jobs
