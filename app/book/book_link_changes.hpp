// The user's changes of a mailbox's address book: connecting a CardDAV book,
// importing a vCard file, disconnecting, switching the book into the dossier,
// and the link statuses shown in the settings. The periodic sync is
// book_sync.hpp; the command bodies that answer the front end are
// app/commands/book_commands.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/book/book_links.hpp"
#include "core/error/result.hpp"

namespace vrk::book {

// Where Yandex mailboxes find their contacts.
inline constexpr std::string_view kYandexCardDavUrl = "https://carddav.yandex.ru";

// Signs in to the CardDAV server (the url when not blank, else the provider's)
// with the mailbox's address and the password without white space (Yandex
// retries once with the local part), keeps the password in the vault under
// "carddav:<account id>", stores the book and answers the mailbox's status.
// A failed sign-in or fetch touches neither vault nor store.
boost::asio::awaitable<Result<BookLinkStatus>> connect_address_book(shell::AppHandle app, shell::AppState& state,
                                                                   secrets::Vault& vault, std::string account_id,
                                                                   std::string password,
                                                                   std::optional<std::string> url);

// Replaces the mailbox's book with the cards of `text` (a CardDAV link turns
// into a file link and loses its password). No card with an address changes
// nothing and fails with "не найдено: контакты с адресами почты в файле".
boost::asio::awaitable<Result<BookLinkStatus>> import_address_book(shell::AppHandle app, shell::AppState& state,
                                                                  secrets::Vault& vault, std::string account_id,
                                                                  std::string text);

// The book, link, dossier marks and password go; the people stay in the dossier.
boost::asio::awaitable<Status> disconnect_address_book(shell::AppHandle app, shell::AppState& state,
                                                       secrets::Vault& vault, std::string account_id);

// Sets the switch and emits "contacts-updated" on success; answers the
// persons newly put into the dossier.
boost::asio::awaitable<Result<std::uint64_t>> switch_book_to_dossier(shell::AppHandle app, shell::AppState& state,
                                                                    std::string account_id, bool on);

// The mailbox's status with its counters; the empty status when it has no link.
boost::asio::awaitable<Result<BookLinkStatus>> book_status(shell::AppHandle app, shell::AppState& state,
                                                          std::string account_id);

}  // namespace vrk::book
