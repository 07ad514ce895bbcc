// Reaching a shared mailbox outside its synchronisation: the address a box is
// kept under, which of the boxes a server offers an address opens, the check
// that an account can open a box before it is added, and a new folder at the
// top of a box. The stored rows are shared_boxes.hpp's; fetching the box's
// folders and letters is the synchronisation's (core/sync/shared_box_sync.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::mail {

// A box found by discovery as the front end receives it: {"address","root"}.
void write_json(json::Writer& w, const SharedBoxFolders& box);

// The address trimmed and lower-cased, with "@" and the account's domain
// appended when it has no "@" (a bare name is a box of the account's domain).
std::string shared_box_address(std::string_view account_address, std::string_view address);

// The offered boxes whose address is none of `added` (compared byte for
// byte), in the order offered.
std::vector<SharedBoxFolders> boxes_not_added(std::vector<SharedBoxFolders> offered,
                                              const std::vector<std::string>& added);

// The offered box that `address` (as shared_box_address gives it) opens: the
// one of exactly that address; else the only one whose part before its first
// "@" is the address's. Several such boxes open none, since taking the first
// would let the user read a box that is not the one asked for. Failures, of
// the IMAP kind: "общих ящиков для вас на сервере нет — попросите
// администратора открыть доступ к <address>" when nothing is offered,
// "доступа к <address> нет; вам открыты: <the offered addresses, ", ">" otherwise.
Result<SharedBoxFolders> offered_box(const std::vector<SharedBoxFolders>& offered, std::string_view address);

// Checks that the account can open the box and answers the box's root on the
// account's connection (empty for Yandex). Yandex: the box's own login
// (shared_box_login) must sign in with the account's credentials and select
// its inbox; a failed sign-in reads "нет доступа к общему ящику <box> —
// проверьте, что администратор Яндекс 360 открыл его вам (<the failure>)".
// Other providers: the box must be one that the account's server offers
// (list_shared_box_folders, offered_box). Nothing is stored.
boost::asio::awaitable<Result<std::string>> reach_shared_box(MailProvider provider, std::string account_address,
                                                             std::string box_address, ImapAuth auth,
                                                             ImapPace pace = {});

// Creates and subscribes the folder `name` at the top of the box and answers
// its server path: for Yandex the name in modified UTF-7, for others the
// box's root, the server's hierarchy delimiter and the encoded name. A name
// that is blank or holds "/" or "|" is refused before any connection: "имя
// папки не должно быть пустым и содержать «/» или «|»"; a refusal of the
// server reads "сервер не дал создать папку: " + its full text. Both IMAP kind.
boost::asio::awaitable<Result<std::string>> create_shared_box_folder_on_server(
    MailProvider provider, std::string account_address, std::string box_address, std::string root, std::string name,
    ImapAuth auth, ImapPace pace = {});

// Deletes the box's folder `name` (a server path, as the box's folder listing
// gives it) and answers the folders the server still lists besides it. Nothing
// is sent when the server does not list the folder, and a DELETE answered with
// the folder missing counts as done: either way it is gone. Any other refusal
// (a name that cannot travel in a command among them) reads "сервер не дал
// удалить папку: " + its full text, IMAP kind. `root` is the box's root on the
// account's connection; a Yandex box opens under its own login, at its top.
boost::asio::awaitable<Result<std::vector<FolderEntry>>> delete_shared_box_folder_on_server(
    MailProvider provider, std::string account_address, std::string box_address, std::string root, std::string name,
    ImapAuth auth, ImapPace pace = {});

}  // namespace vrk::mail
