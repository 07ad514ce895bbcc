#include "core/persons/colleague_candidates.hpp"

#include <algorithm>
#include <functional>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/address_domains.hpp"
#include "core/persons/correspondents.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// With `only` the correspondents are picked out of the overview, so it has to
// hand over about everybody who matches.
constexpr std::size_t kOnlyCorrespondentsRows = 5'000;
// Without `only`, enough rows that the correspondents and colleagues among them
// can fill the answer after reordering.
constexpr std::size_t kRowsPerAnswer = 6;
constexpr std::size_t kLeastRows = 60;

// The lower-cased domains of the chosen mailboxes in mailbox order (one per
// mailbox, repeats kept), without public mail services and mailboxes whose
// address has no "@".
Result<std::vector<std::string>> corporate_domains(store::Store& store, const std::vector<std::string>& account_ids) {
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    std::vector<std::string> domains;
    for (const auto& account : accounts) {
        if (std::ranges::find(account_ids, account.id) == account_ids.end()) continue;
        const std::size_t at = account.email.rfind('@');
        if (at == std::string::npos) continue;
        std::string domain = text::to_lower(std::string_view(account.email).substr(at + 1));
        if (!is_public_provider_domain(domain)) domains.push_back(std::move(domain));
    }
    return domains;
}

}  // namespace

Result<std::vector<ContactCandidate>> colleague_candidates(store::Store& store, std::string_view search,
                                                           std::size_t limit,
                                                           const std::vector<std::string>& account_ids, bool only) {
    VRK_TRY_ASSIGN(const auto correspondents, correspondents_all_accounts(store, account_ids));
    if (!correspondents) {
        auto built = org_domain_index(store, {});
        const OrgIndex index = built ? std::move(*built) : OrgIndex{};
        return contacts_overview(store, search, limit, index, {});
    }
    VRK_TRY_ASSIGN(const OrgIndex index, org_domain_index(store, account_ids));
    VRK_TRY_ASSIGN(const auto domains, corporate_domains(store, account_ids));

    const std::size_t rows = only ? kOnlyCorrespondentsRows : std::max(kRowsPerAnswer * limit, kLeastRows);
    VRK_TRY_ASSIGN(auto found, contacts_overview(store, search, rows, index, domains));
    auto known = [&](const ContactCandidate& c) { return correspondents->contains(c.email); };
    if (only) std::erase_if(found, std::not_fn(known));
    else std::ranges::stable_partition(found, known);
    std::ranges::stable_partition(found, [&](const ContactCandidate& c) { return mail::address_in_domains(c.email, domains); });
    if (found.size() > limit) found.resize(limit);
    return found;
}

}  // namespace vrk::persons
