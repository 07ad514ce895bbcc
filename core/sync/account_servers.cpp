/*
 * Looks up a mailbox's servers and turns their absence into an IMAP error worded for the user; the
 * demo provider is refused before the lookup is tried.
 */
#include "core/sync/account_servers.hpp"

#include "core/mail/providers/provider_servers.hpp"

namespace vrk::sync {

Result<mail::Servers> account_servers_or_error(mail::MailProvider provider, std::string_view address) {
    if (provider == mail::MailProvider::Demo) return CoreError::imap("у демо-ящика нет сервера");
    auto servers = mail::provider_servers(provider, address);
    if (!servers) {
        return CoreError::imap("не заданы серверы ящика — подключите его заново: Настройки → Ящики");
    }
    return std::move(*servers);
}

}  // namespace vrk::sync
