// Small lookups and filters over records that commands of several subsystems
// share: an account by its id, a mailbox's CalDAV address, whether a chat
// message mentions the user, whether a proposal's chat source is complete.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::commands {

// A copy of the first account with that id; no id or no match gives nothing.
std::optional<mail::AccountSummary> find_account_by_id(const std::optional<std::string>& id,
                                                       const std::vector<mail::AccountSummary>& accounts);

// The account found before when there is one, else the first with the id.
std::optional<mail::AccountSummary> account_by_id_or(std::optional<mail::AccountSummary> found,
                                                     const std::vector<mail::AccountSummary>& accounts,
                                                     std::string_view id);

// The CalDAV address of the servers (possibly empty) when there are servers.
std::optional<std::string> servers_dav_address(const std::optional<mail::Servers>& servers);

// The servers, kept only when they name a CalDAV address.
std::optional<mail::Servers> servers_with_dav(std::optional<mail::Servers> servers);

// Whether a message's mentions block mentions the user: the whole room, or the
// user's id among the mentioned ones (exact text). No block: no.
template <class Mentions>
bool mentions_user(const std::optional<Mentions>& mentions, std::string_view user_id) {
    if (!mentions) return false;
    if (mentions->room) return true;
    for (const auto& id : mentions->user_ids)
        if (id == user_id) return true;
    return false;
}

// Where a proposal found in a chat or in Telegram came from (its reference,
// message, kind and mailbox), kept only when it names a mailbox: a source
// without one cannot be shown with its conversation, so nothing is stored for it.
template <class Source>
    requires requires(const Source& s) {
        { s.mailbox.empty() } -> std::convertible_to<bool>;
    }
std::optional<Source> proposal_source_with_text(std::optional<Source> source) {
    if (source && source->mailbox.empty()) return std::nullopt;
    return source;
}

}  // namespace vrk::commands
