// Synchronising every folder of one shared box reached through an account:
// the box's folders with their roles, the forgetting of folders that left the
// server, and each remaining folder in full (no period, no letter limit, no
// progress). Which boxes an account has, and when they are synchronised, is
// the mailbox run's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/sync/folder_sync_result.hpp"
#include "core/sync/sync_services.hpp"

namespace vrk::sync {

struct SharedBoxToSync {
    std::string account_id;
    std::string address;      // the owning account's address, its IMAP login
    std::string box_address;  // as stored; keys and roles use it trimmed and lower-cased
    std::string root;         // the box's root path on the owner's connection; Yandex ignores it
};

// Folder keys "@shared:<box>/<server name>", store roles "shared:<box>" for
// the inbox and "shared:<box>:<role>" for the others. Answers the letters
// fetched and stored over the box's folders and a note per folder that failed
// (a folder gone from the server is forgotten without a note); the box's inbox
// failing fails the call.
boost::asio::awaitable<Result<FolderSyncResult>> sync_folder(const SyncServices& services,
                                                             const SharedBoxToSync& box,
                                                             const mail::ImapAuth& auth,
                                                             mail::MailProvider provider);

}  // namespace vrk::sync
