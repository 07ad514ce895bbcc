// Mail accounts in the store: adding, renaming, the sender name, the outcome of
// the last synchronisation, deleting an account with everything kept for it,
// and the server settings of accounts on servers of their own. Listing the
// accounts with their counts is in accounts_list; credentials are the vault's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

// The server settings of one account, with its address, under which the mail
// transport registers them.
struct AccountServers {
    std::string account_id;
    std::string email;
    Servers servers;
    bool operator==(const AccountServers&) const = default;
};

// Adds the account, or gives an account already stored under `id` the new
// address and label (it keeps its provider, place in the list, sender name and
// sync status). `now` is the creation time of a new row.
Status insert_account(store::Store& store, std::string_view id, MailProvider provider,
                      std::string_view email, std::string_view label, std::int64_t now);
Status insert_account(store::Store& store, std::string_view id, MailProvider provider,
                      std::string_view email, std::string_view label);

// Both store the name trimmed of white space; an unknown id changes nothing.
Status set_account_label(store::Store& store, std::string_view id, std::string_view label);
Status set_sender_name(store::Store& store, std::string_view id, std::string_view name);

// Records a synchronisation run at `now`: its error, or none after a clean run.
Status set_sync_status(store::Store& store, std::string_view id,
                       std::optional<std::string_view> error, std::int64_t now);
Status set_sync_status(store::Store& store, std::string_view id,
                       std::optional<std::string_view> error);

// Deletes the account with its folders, letters, server settings, shared
// boxes, drafts, send-later letters, proposals, calendar, address-book and
// directory rows, dossier memberships and trash items, all or nothing, then
// empties the store's lookup caches. Its tasks and meeting protocols stay.
Status delete_account(store::Store& store, std::string_view id);

// Stores or replaces the account's server settings.
Status save_account_servers(store::Store& store, std::string_view id, const Servers& servers);

// Every account that has server settings, in no particular order; a row that
// cannot be read (a port out of range) fails the whole list.
Result<std::vector<AccountServers>> account_servers_all(store::Store& store);

// The oldest account with this address (ASCII letters compared without regard
// to case), or none; an empty address is none without a query. Runs on the
// connection of a caller that holds the store lock.
Result<std::optional<std::string>> account_id_by_email(store::Connection& conn,
                                                       std::string_view email);

// The mailbox address inside an account id, as the user's other devices know
// the mailbox: what follows the first ":" (the whole id without one), trimmed
// and lower-cased; "" when it holds no "@" ("custom:Me@Corp.ru" → "me@corp.ru").
std::string email_after_colon(std::string_view account_id);

}  // namespace vrk::mail
