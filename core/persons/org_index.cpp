/*
 * Builds the organisation index from the stored directory and the account list. The directory rows
 * are keyed by address first; then a map from organisation domains to accounts settles which
 * persons are colleagues, and a last pass collects the domains of the chosen accounts. Public mail
 * domains are kept out of that map, since sharing one does not make two people colleagues. An
 * empty list of account ids chooses every account.
 */
#include "core/persons/org_index.hpp"

#include <algorithm>
#include <array>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// Yandex, Mail.ru, Rambler, Google, Microsoft, Apple, Yahoo, Proton, GMX, Zoho.
constexpr std::array<std::string_view, 22> kPublicProviderDomains = {
    "yandex.ru",  "yandex.com",  "ya.ru",      "mail.ru",     "inbox.ru", "list.ru",        "bk.ru",    "internet.ru",
    "rambler.ru", "gmail.com",   "googlemail.com", "outlook.com", "hotmail.com", "live.com", "icloud.com", "me.com",
    "mac.com",    "yahoo.com",   "proton.me",  "protonmail.com", "gmx.com", "zoho.com",
};

bool chosen(const std::vector<std::string>& account_ids, const std::string& id) {
    return account_ids.empty() || std::ranges::find(account_ids, id) != account_ids.end();
}

// Each piece between commas, trimmed and lower-cased; empty pieces left out.
void add_space_domains(std::unordered_set<std::string>& domains, std::string_view setting) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = setting.find(',', from);
        // Without a further comma the length comes out larger than the rest, and substr stops at
        // the end of the text, so the last piece needs no case of its own. After a trailing comma
        // from equals the size, which substr still accepts.
        const std::string piece = text::to_lower(text::trim(setting.substr(from, comma - from)));
        if (!piece.empty()) domains.insert(piece);
        if (comma == std::string_view::npos) return;
        from = comma + 1;
    }
}

}  // namespace

// The whole domain must match, so a subdomain of a listed one is not public.
bool is_public_provider_domain(std::string_view domain) {
    return std::ranges::find(kPublicProviderDomains, domain) != kPublicProviderDomains.end();
}

// The result points into the given text, which must outlive it.
std::string_view address_domain(std::string_view address) {
    const std::size_t at = address.rfind('@');
    return at == std::string_view::npos ? address : address.substr(at + 1);
}

Result<OrgIndex> org_domain_index(store::Store& store, const std::vector<std::string>& account_ids) {
    OrgIndex index;
    VRK_TRY_ASSIGN(auto entries, list_directory(store));
    // Of two rows with the same address the later one stays.
    for (auto& entry : entries) index.directory.insert_or_assign(entry.email, std::move(entry));
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));

    // The accounts on each organisation domain, whichever accounts are chosen:
    // a directory person belongs to the accounts on the domain of its main
    // address, so an alias counts by its person's domain, not its own.
    std::unordered_map<std::string, std::vector<std::string>> accounts_by_domain;
    for (const auto& account : accounts) {
        // The domain is copied into a string because address_domain returns a view into the
        // temporary lower-cased text, which is gone after this statement.
        const std::string domain(address_domain(text::to_lower(account.email)));
        if (domain.empty() || is_public_provider_domain(domain)) continue;
        accounts_by_domain[domain].push_back(account.id);
    }
    for (const auto& [email, entry] : index.directory) {
        // Service rows stay in the directory but never become colleagues.
        if (entry.kind != "person") continue;
        auto on_domain = accounts_by_domain.find(std::string(address_domain(text::to_lower(entry.primary))));
        // With no account chosen a person counts even when no account is on that domain. Otherwise
        // one chosen account on the domain of the main address is enough.
        const bool colleague =
            account_ids.empty() ||
            (on_domain != accounts_by_domain.end() &&
             std::ranges::any_of(on_domain->second, [&](const std::string& id) { return chosen(account_ids, id); }));
        // The row's own address is inserted, not the main one, so each alias row of a colleague is
        // found as well.
        if (colleague) index.colleagues.insert(email);
    }

    for (const auto& account : accounts) {
        if (!chosen(account_ids, account.id)) continue;
        const std::string domain(address_domain(text::to_lower(account.email)));
        if (!domain.empty() && !is_public_provider_domain(domain)) index.domains.insert(domain);
        // The setting is read for an account on a public domain too, so such a mailbox can still
        // bring in organisation domains. These extend domains only; colleagues were settled above
        // without them.
        auto space = store.get_setting("space_domains:" + account.id);
        if (space && *space) add_space_domains(index.domains, **space);
    }
    return index;
}

}  // namespace vrk::persons
