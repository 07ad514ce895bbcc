// Forgetting a mailbox on this computer: everything the application keeps for
// it, from its running watcher to its rows in the store. Who asks for it (the
// removal command, a device reset) is the caller's business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::accounts {

// In this order: stops the mailbox's new-mail watcher; forgets the servers of
// a mailbox on servers of its own; drops its chat sign-in and its organisation
// session (the setting "space_domains:<id>" emptied, "org-status" emitted);
// drops its chats from the chat list and saves "chats.json"; deletes its chat
// cache with the "-wal" and "-shm" files; emits "chat-status"; removes the
// kept sources and opened attachments of its letters (a failure ignored);
// removes the vault entries "account:", "caldav:" and "carddav:" of the id
// (failures ignored); last deletes the account and all its rows from the store in one
// transaction. The outcome is that of the store deletion; steps already done
// stay done when it fails.
boost::asio::awaitable<Status> purge_account(const shell::AppHandle& app, std::string account_id,
                                             secrets::Vault& vault);
boost::asio::awaitable<Status> purge_account(const shell::AppHandle& app, std::string account_id);

}  // namespace vrk::accounts
