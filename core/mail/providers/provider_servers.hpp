// The servers of a mailbox by its provider kind: fixed endpoints for Gmail,
// Yandex and Mail.ru, the settings entered for custom mailboxes (kept for the
// running process; the store's account_servers rows are their lasting copy),
// none for the demo mailbox. Finding servers of unknown domains is autoconfig's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::mail {

// A fresh copy of the mailbox's servers, or nothing (demo; custom without an entry).
std::optional<Servers> provider_servers(MailProvider provider, std::string_view address);

// Keeps the custom mailbox's servers, normalised, under its address (trimmed,
// lower-cased), replacing earlier ones.
void set_custom_servers(std::string_view address, const Servers& servers);

// Forgets them; an address without an entry is no error.
void remove_custom_servers(std::string_view address);

}  // namespace vrk::mail
