// The user's requests that reach a shared mailbox through one of the
// accounts: which boxes the account's server offers, adding a box once the
// account is seen to open it, and a new folder in a box. Each finds the
// account, takes its sign-in and does its store work on the blocking pool;
// the server steps are core/mail/shared/shared_box_access.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/imap/folders.hpp"

namespace vrk::accounts {

// The boxes the account's server offers that are not added to this account
// yet, in the order the server lists them; none for a Yandex account, whose
// boxes are added by address.
boost::asio::awaitable<Result<std::vector<mail::SharedBoxFolders>>> discover_shared_boxes(
    const shell::AppHandle& app, shell::AppState& state, std::string account_id);

// Adds the box (a bare name is a box of the account's domain) after checking
// that the account opens it, names it when `name` is not blank, sends
// "accounts-updated" and starts a background synchronisation of the account.
// The account's own address is refused ("авторизация: это ваш собственный
// ящик"); nothing is stored before the check has passed.
boost::asio::awaitable<Status> add_shared_box(const shell::AppHandle& app, shell::AppState& state,
                                              std::string account_id, std::string address,
                                              std::optional<std::string> name);

// Creates the folder at the top of an added box on the server and records it
// as a folder of the box; sends "mail-updated" 0 then, and again when the
// background synchronisation of the box that follows has ended (a failure of
// that is only logged). A box that is not added: "не найдено: общий ящик".
boost::asio::awaitable<Status> create_shared_box_folder(const shell::AppHandle& app, shell::AppState& state,
                                                        std::string account_id, std::string address,
                                                        std::string name);

// Deletes an ordinary folder of an added box ("kind" "f:" and its server
// path) on the server, marks it deleted so that a synchronisation running now
// does not bring it back, drops every local folder of the box that the server
// no longer lists, with its letters, and sends "mail-updated" 0. A special
// folder is refused before anything else: "IMAP: особую папку удалить нельзя".
boost::asio::awaitable<Status> delete_shared_box_folder(const shell::AppHandle& app, shell::AppState& state,
                                                        std::string account_id, std::string address, std::string kind);

}  // namespace vrk::accounts
