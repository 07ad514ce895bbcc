/*
 * Finds accounts by a linear scan and filters server records by their CalDAV address. Results are
 * copies or moved values, so they stay valid when the caller's list changes.
 */
#include "app/commands/record_lookup.hpp"

namespace vrk::commands {

std::optional<mail::AccountSummary> find_account_by_id(const std::optional<std::string>& id,
                                                       const std::vector<mail::AccountSummary>& accounts) {
    if (!id) return std::nullopt;
    for (const auto& account : accounts)
        if (account.id == *id) return account;
    return std::nullopt;
}

std::optional<mail::AccountSummary> account_by_id_or(std::optional<mail::AccountSummary> found,
                                                     const std::vector<mail::AccountSummary>& accounts,
                                                     std::string_view id) {
    // An account found earlier wins without its id being compared with the one given here.
    if (found) return found;
    for (const auto& account : accounts)
        if (account.id == id) return account;
    return std::nullopt;
}

std::optional<std::string> servers_dav_address(const std::optional<mail::Servers>& servers) {
    if (!servers) return std::nullopt;
    return servers->caldav;
}

std::optional<mail::Servers> servers_with_dav(std::optional<mail::Servers> servers) {
    // An empty address drops the whole record, its other fields included, whereas
    // servers_dav_address would pass the empty text on.
    if (servers && servers->caldav.empty()) return std::nullopt;
    return servers;
}

}  // namespace vrk::commands
