// Keeping the CardDAV address books fresh and their people in the dossiers:
// the sync of the links that are due (or all, when forced) and the routine
// that follows every change of a book (contacts rebuilt, book people into
// dossiers, the front end told). Talking to the server is core/book's; the
// commands that call these are app/commands/book_commands.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::book {

// A CardDAV book synced this long ago is due again.
inline constexpr std::int64_t kBookSyncInterval = 21600;

// Rebuilds the contacts, runs the dossier step of every link, logs
// "контакты книги в досье: N" when it added anybody and emits
// "contacts-updated". Never fails; a failed rebuild ends it without the event.
boost::asio::awaitable<void> book_contacts_to_dossiers(shell::AppHandle app, shell::AppState& state);

// Fetches every CardDAV link (only `account`'s when given) that is forced, due
// or failed last time, and stores each book; a failed fetch becomes the link's
// status and the next link is tried; a link without a password in the vault
// is passed over. Runs book_contacts_to_dossiers once when a book was stored.
// Answers the number of contacts fetched; only a store failure ends the run.
boost::asio::awaitable<Result<std::uint64_t>> book_sync_account(shell::AppHandle app, shell::AppState& state,
                                                                secrets::Vault& vault,
                                                                std::optional<std::string> account, bool force);

}  // namespace vrk::book
