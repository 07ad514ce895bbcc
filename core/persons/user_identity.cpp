/*
 * Collects the user's addresses first, because the later steps depend on them: the name look-ups
 * search by them and the declared primary address must be one of them. Names are then offered from
 * the most deliberate source to the least: the setting, the accounts' sender names, the directory,
 * and the user's own letters. The first accepted name becomes the main one, so changing the order
 * of these steps changes what the user is called.
 */
#include "core/persons/user_identity.hpp"

#include <algorithm>
#include <optional>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/outgoing/signature.hpp"
#include "core/persons/owner_emails.hpp"
#include "core/store/store.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {
namespace {

// Offers the first column of every row to `names`; a statement that fails
// offers nothing, and a row whose column is no text is passed over.
void offer_names(store::Store& store, const std::string& sql, const std::vector<std::string>& addrs,
                 std::vector<std::string>& names) {
    // One parameter is bound per address, so the statement must hold exactly as many placeholders
    // as there are addresses.
    std::vector<store::SqlParam> params(addrs.begin(), addrs.end());
    std::vector<std::string> found;
    {
        auto conn = store.lock();
        conn->scan(sql, params, [&](const store::Row& row) {
            found.push_back(row.text(0));
            return true;
        });
    }
    for (const auto& name : found) push_name_candidate(names, name);
}

}  // namespace

void push_name_candidate(std::vector<std::string>& names, std::string_view candidate) {
    std::string_view name = text::trim(candidate);
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    while (!name.empty() && name.back() == '"') name.remove_suffix(1);
    // The length is counted after the quotes are gone, so a quoted "Ян" is refused with its 2
    // characters. The "@" test keeps out senders whose name is just their address.
    if (text::char_count(name) < 3 || name.find('@') != std::string_view::npos) return;
    // The spelling that came first stays: after "Ivan", a later "IVAN" is dropped.
    if (std::ranges::any_of(names, [&](const std::string& known) { return text::equal_ignoring_ascii_case(known, name); })) return;
    names.emplace_back(name);
}

Result<UserIdentity> user_identity(store::Store& store) {
    UserIdentity id;
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    for (const auto& account : accounts) id.addrs.push_back(text::to_lower(account.email));

    VRK_TRY_ASSIGN(const auto extra, owner_emails(store));
    for (const auto& address : extra)
        if (std::ranges::find(id.addrs, address) == id.addrs.end()) id.addrs.push_back(address);

    VRK_TRY_ASSIGN(const auto declared, store.get_setting("owner_names"));
    if (declared) {
        std::string_view rest = *declared;
        for (;;) {
            // Names may be separated by a line break, a comma or a semicolon. Empty pieces, as
            // between ",," need no check here, since the length test refuses them; the last piece
            // runs to the end of the text.
            const size_t end = rest.find_first_of("\n,;");
            push_name_candidate(id.names, rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    for (const auto& account : accounts) push_name_candidate(id.names, account.sender_name);

    if (!id.addrs.empty()) {
        std::string placeholders;
        // Two addresses give "?,?"; the addresses themselves are bound and never become part of
        // the SQL.
        for (size_t i = 0; i < id.addrs.size(); ++i) placeholders += i == 0 ? "?" : ",?";
        offer_names(store, "SELECT name FROM directory WHERE email IN (" + placeholders + ") AND name != '' LIMIT 3",
                    id.addrs, id.names);
        // The count serves only to put the most used names first, as offer_names reads just the
        // first column.
        offer_names(store,
                    "SELECT from_name, COUNT(*) c FROM messages WHERE lower(from_addr) IN (" + placeholders +
                        ") AND from_name != '' GROUP BY from_name ORDER BY c DESC LIMIT 3",
                    id.addrs, id.names);
    }

    VRK_TRY_ASSIGN(const auto signatures, mail::list_signatures(store));
    auto default_signature = std::ranges::find_if(signatures, [](const auto& s) { return s.is_default; });
    if (default_signature != signatures.end()) id.signature = default_signature->text;

    VRK_TRY_ASSIGN(auto about, store.get_setting("owner_about"));
    if (about) id.about = std::move(*about);

    VRK_TRY_ASSIGN(const auto primary, store.get_setting("owner_primary"));
    std::optional<std::string> chosen;
    if (primary) {
        std::string wanted = text::to_lower(text::trim(*primary));
        // A declared primary address that is not among the user's addresses is ignored, and the
        // choice falls to the accounts.
        if (std::ranges::find(id.addrs, wanted) != id.addrs.end()) chosen = std::move(wanted);
    }
    if (!chosen && !accounts.empty()) {
        // Not lower-cased: the address as the account stores it.
        auto real = std::ranges::find_if(accounts, [](const auto& a) { return a.provider != mail::MailProvider::Demo; });
        // The first account that is not a demo one wins; if all are demo accounts, the first of
        // them is used.
        chosen = (real != accounts.end() ? *real : accounts.front()).email;
    }
    if (chosen) id.primary = std::move(*chosen);

    if (!id.names.empty()) id.name = id.names.front();
    return id;
}

}  // namespace vrk::persons
