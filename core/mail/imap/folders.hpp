// Folder roles: which listed folder is the inbox, Sent, Archive, Trash, Junk
// or Drafts, judged by special-use attributes first and by known names (in
// several languages) second; the folders worth synchronising; creating a
// folder; and the shared boxes a connection shows. Selecting folders and
// reading letters are not done here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/list_response.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::mail {

// A folder as the server names it (raw modified UTF-7) and its role: "inbox",
// "sent", "archive", "trash", "junk", "drafts", or "f:" and the name.
struct FolderEntry {
    std::string name;
    std::string role;
    bool operator==(const FolderEntry&) const = default;
};

// A shared mailbox seen in a shared namespace: its address (lower case) and
// the root path of its folders on the owner's connection.
struct SharedBoxFolders {
    std::string address;
    std::string root;
    bool operator==(const SharedBoxFolders&) const = default;
};

// The judgements on one LIST answer, without a connection. `root` limits them
// to the folders below it (a shared box reached through the owner's login).
//
// The inbox first ("INBOX" without a root; with one, the inbox found below it
// or root + "/INBOX"), then sent, archive, trash and junk where found.
std::vector<FolderEntry> roles_in_listing(const std::vector<imap::ListedFolder>& listing,
                                          const std::optional<std::string>& root);
// roles_in_listing, then one drafts folder and every other folder worth
// synchronising as "f:<name>" (hidden, unselectable and all-mail folders left out).
std::vector<FolderEntry> folders_in_listing(const std::vector<imap::ListedFolder>& listing,
                                            const std::optional<std::string>& root);
// The archive of a mailbox without a root: an \Archive folder or one named
// "Archive"/"Архив", else the first all-mail folder, else nothing.
std::optional<std::string> archive_in_listing(const std::vector<imap::ListedFolder>& listing);
// The shared boxes below a shared namespace; `address` gives the domain of
// box names without one.
std::vector<SharedBoxFolders> shared_boxes_in_listing(const std::vector<imap::ListedFolder>& listing,
                                                      std::string_view address);

// LIST "" "*" on the session, folders in the order the server sent them.
boost::asio::awaitable<Result<std::vector<imap::ListedFolder>>> list_folders(ImapSession& session);

boost::asio::awaitable<Result<std::vector<FolderEntry>>> folder_roles(ImapSession& session,
                                                                      std::optional<std::string> root);
boost::asio::awaitable<Result<std::vector<FolderEntry>>> folders_with_roles(ImapSession& session,
                                                                            std::optional<std::string> root);
// The folder of one role; for "archive" without a root the wider search of
// archive_in_listing.
boost::asio::awaitable<Result<std::optional<std::string>>> find_special_folder(ImapSession& session,
                                                                               std::optional<std::string> root,
                                                                               std::string role);

// The hierarchy delimiter the server reports for its folder names (LIST ""
// ""); "/" when it reports none. A refused LIST is imap_error_text's.
boost::asio::awaitable<Result<std::string>> hierarchy_delimiter(ImapSession& session);

// CREATE, then SUBSCRIBE. A refused CREATE (an existing folder too) fails the
// call and nothing more is sent; a refused SUBSCRIBE does not.
boost::asio::awaitable<Status> imap_subscribe(ImapSession& session, std::string name);

// Opens its own session on the mailbox's own login, lists, logs out. Yandex
// answers an empty list without connecting: its shared boxes open by login.
boost::asio::awaitable<Result<std::vector<SharedBoxFolders>>> list_shared_box_folders(
    MailProvider provider, std::string address, ImapAuth auth, ImapPace pace = {});

}  // namespace vrk::mail
