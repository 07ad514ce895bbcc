// How a shared mailbox's folders are named inside the owner's account: the
// folder key "@shared:<box>/<folder>", the store role "shared:<box>[:<role>]",
// and the IMAP login that opens the box. Listing and synchronising the folders
// is the synchronisation's work.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::sync {

inline constexpr std::string_view kSharedFolderPrefix = "@shared:";

// "@shared:" + box (trimmed, lower-cased) + "/" + folder (unchanged).
std::string shared_folder_path(std::string_view box, std::string_view folder);

// (box, folder) as slices of the key, split at the first "/" after the
// prefix; nothing for a key without the prefix or without that "/".
std::optional<std::pair<std::string_view, std::string_view>> parse_shared_folder(std::string_view key);

// The store role of a shared box's folder: "shared:<box>" for the role
// "inbox" (exact case), "shared:<box>:<role>" for any other.
std::string shared_folder_key(std::string_view box, std::string_view role);

// The first two "/"-separated segments of a folder path ("a/b/c" → "a/b");
// nothing for a path without "/".
std::optional<std::string> shared_box_root(std::string_view path);

// The part of the address after its last "@", trimmed and lower-cased; empty
// for an address without "@". Box names without a domain take the owner's.
std::string address_domain(std::string_view address);

// The login that opens the shared box. Yandex wants
// "<domain>/<owner's local part>/<box's local part>" for a box in the owner's
// domain; every other provider reaches shared folders through the owner's own
// login, passed through unchanged.
Result<std::string> shared_box_login(mail::MailProvider provider, std::string_view owner_login,
                                     std::string_view box);

}  // namespace vrk::sync
