// The commands on one folder that several mail operations share: SELECT with
// what it reports, UID SEARCH, and adding flags by UID. Each failure is the
// user's text of imap_error_text. Deadlines are the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/imap/select_response.hpp"
#include "core/mail/imap/session.hpp"

namespace vrk::mail {

// SELECT; the name goes quoted or as a literal, whatever the server listed.
boost::asio::awaitable<Result<imap::FolderStatus>> select_folder(ImapSession& session, std::string name);

// Runs a UID SEARCH command ("UID SEARCH" and its criteria) and gives the UIDs found.
boost::asio::awaitable<Result<std::vector<std::uint32_t>>> uid_search(ImapSession& session, imap::Command search);

// "UID STORE <set> +FLAGS.SILENT <flags>" for each set of uid_set_chunks: a
// long selection goes as several commands of bounded length. The first refused
// command ends the call with its error; sets before it keep their flags.
boost::asio::awaitable<Status> add_flags(ImapSession& session, const std::vector<std::uint32_t>& uids,
                                         std::string flags);

enum class FlagChange { Add, Remove };

// One "UID STORE <set> +FLAGS.SILENT <flags>" (or "-FLAGS.SILENT") for a set
// the caller has already cut to a bounded length (uid_set_chunks).
boost::asio::awaitable<Status> store_flags(ImapSession& session, std::string uid_set, FlagChange change,
                                           std::string flags);

}  // namespace vrk::mail
