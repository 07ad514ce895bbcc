/*
 * Connects, imports, removes and switches a mailbox's address book, and reads back its status.
 * Connecting and importing both end in stored_then_status, which writes the book, has
 * book_contacts_to_dossiers bring contacts and dossiers into line, and then reads the status. The
 * vault and the store share no transaction, so the order of steps decides what a failure leaves
 * behind: connecting keeps the password before it stores the book, while importing and
 * disconnecting drop the password first.
 */
#include "app/book/book_link_changes.hpp"

#include <utility>

#include "app/book/book_sync.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/book/book_dossier.hpp"
#include "core/book/carddav_fetch.hpp"
#include "core/book/vcard_reader.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::book {
namespace {

using boost::asio::awaitable;

// The sync in book_sync.cpp spells out the same prefix when it reads the password. Changed here
// alone, it would find no password and pass the link over.
std::string vault_key(const std::string& account_id) { return "carddav:" + account_id; }

// A url that is not blank wins for every provider, so Mail.ru and Gmail can connect when the user
// gives one. Without it Yandex has a fixed address, a Custom mailbox falls back on its own
// servers, and the rest get an error that names both ways out.
Result<std::string> carddav_server(const mail::AccountSummary& account, const std::optional<std::string>& url) {
    if (url && !text::trim(*url).empty()) return std::string(text::trim(*url));
    switch (account.provider) {
        case mail::MailProvider::Yandex:
            return std::string(kYandexCardDavUrl);
        case mail::MailProvider::Custom: {
            std::optional<std::string> own;
            // The mailbox's CalDAV address serves for contacts as well. When the servers are
            // unknown or the address is blank, `own` stays empty and require_carddav_url decides
            // the outcome.
            if (auto servers = mail::provider_servers(account.provider, account.email);
                servers && !text::trim(servers->caldav).empty())
                own = servers->caldav;
            return require_carddav_url(own);
        }
        default:
            return CoreError::auth(
                "укажите адрес сервера контактов (CardDAV) — у Mail.ru и Gmail его нет, выгрузите контакты в "
                "файл .vcf");
    }
}

// Holds the id by reference across the suspension, which works because the callers await it at
// once and keep the string in their own frames. A detached call would need a copy.
awaitable<Result<mail::AccountSummary>> find_mailbox(shell::Runtime& runtime, shell::AppState& state,
                                                     const std::string& account_id) {
    co_return co_await shell::with_store(runtime, state,
                                         [&](store::Store& s) { return mail::find_account(s, account_id); });
}

// Parameters are taken by value so that they live in this coroutine's frame while the store job
// uses them by reference.
awaitable<Result<BookLinkStatus>> stored_then_status(shell::AppHandle app, shell::AppState& state,
                                                     std::string account_id, std::string kind, std::string url,
                                                     std::string username, std::vector<BookEntry> entries) {
    auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& s) {
        return replace_book(s, account_id, kind, url, username, entries, time::unix_seconds_now());
    });
    if (!stored.ok()) co_return std::move(stored).error();
    // Runs before the status is read, so that the counters include what the dossier step has just
    // changed. It returns nothing, so a failure in it does not turn a stored book into an error.
    co_await book_contacts_to_dossiers(app, state);
    co_return co_await book_status(app, state, std::move(account_id));
}

}  // namespace

awaitable<Result<BookLinkStatus>> connect_address_book(shell::AppHandle app, shell::AppState& state,
                                                      secrets::Vault& vault, std::string account_id,
                                                      std::string password, std::optional<std::string> url) {
    auto account = co_await find_mailbox(app.runtime(), state, account_id);
    if (!account.ok()) co_return std::move(account).error();
    auto server = carddav_server(*account, url);
    if (!server.ok()) co_return std::move(server).error();
    // Application passwords are shown in groups; the spaces are not part of them.
    const std::string clean = text::remove_white_space(password);

    std::string username = account->email;
    auto fetched = co_await carddav_fetch_contacts(*server, username, clean);
    // Yandex signs some accounts in by the login alone.
    if (!fetched.ok() && fetched.error().kind() == CoreError::Kind::Auth &&
        account->provider == mail::MailProvider::Yandex && username.find('@') != std::string::npos) {
        // Only a refused sign-in leads here, so a server that cannot be reached is not asked
        // twice. The variable itself is shortened because it is stored with the link below, and
        // later syncs sign in with the stored name.
        username = username.substr(0, username.find('@'));
        fetched = co_await carddav_fetch_contacts(*server, username, clean);
    }
    // After a retry this is the second attempt's error; the first was overwritten.
    if (!fetched.ok()) co_return std::move(fetched).error();

    // Kept before the book is stored: a link stored without its password would be passed over by
    // every sync. The cleaned text is kept because the sync sends it to the server just as it
    // reads it.
    auto kept = co_await shell::run_blocking(app.runtime(),
                                             [&] { return secrets::vault_put_string(vault, vault_key(account_id), clean); });
    if (!kept.ok()) co_return std::move(kept).error();
    // Named first: a temporary inside co_await is destroyed twice by this compiler.
    std::string kind(kCardDavKind);
    co_return co_await stored_then_status(app, state, account_id, std::move(kind), *server, username,
                                          std::move(*fetched));
}

awaitable<Result<BookLinkStatus>> import_address_book(shell::AppHandle app, shell::AppState& state,
                                                     secrets::Vault& vault, std::string account_id, std::string text) {
    // The account's data is not used further; the lookup makes an unknown mailbox fail before its
    // password or book is touched.
    auto account = co_await find_mailbox(app.runtime(), state, account_id);
    if (!account.ok()) co_return std::move(account).error();
    auto entries = parse_vcards(text);
    // Has to stay ahead of the vault removal, or choosing a wrong file would cost a working
    // CardDAV link its password.
    if (entries.empty()) co_return CoreError::not_found("контакты с адресами почты в файле");
    (void)co_await shell::run_blocking(app.runtime(), [&] { return vault.remove(vault_key(account_id)); });
    // A file book has no server and no login, so both stay empty. Its kind is what makes
    // book_sync_account skip it.
    std::string kind(kVcfKind), no_url, no_user;
    co_return co_await stored_then_status(app, state, account_id, std::move(kind), std::move(no_url),
                                          std::move(no_user), std::move(entries));
}

awaitable<Status> disconnect_address_book(shell::AppHandle app, shell::AppState& state, secrets::Vault& vault,
                                          std::string account_id) {
    (void)co_await shell::run_blocking(app.runtime(), [&] { return vault.remove(vault_key(account_id)); });
    // Runs whatever the vault answered, so a mailbox with no kept password, such as one with an
    // imported file, can be disconnected too.
    auto deleted = co_await shell::with_store(app.runtime(), state,
                                              [&](store::Store& s) { return delete_book(s, account_id); });
    if (!deleted.ok()) co_return std::move(deleted).error();
    co_await book_contacts_to_dossiers(app, state);
    co_return Status{};
}

awaitable<Result<std::uint64_t>> switch_book_to_dossier(shell::AppHandle app, shell::AppState& state,
                                                       std::string account_id, bool on) {
    // The book's entries stay as they are, so the contacts are not rebuilt here; the switch is
    // stored and the front end is told directly.
    auto added = co_await shell::with_store(app.runtime(), state, [&](store::Store& s) {
        return set_book_to_dossier(s, account_id, on, time::unix_seconds_now());
    });
    if (!added.ok()) co_return std::move(added).error();
    (void)events::emit_unit_event(app.events(), events::names::kContactsUpdated);
    co_return *added;
}

awaitable<Result<BookLinkStatus>> book_status(shell::AppHandle app, shell::AppState& state, std::string account_id) {
    auto links = co_await shell::with_store(app.runtime(), state, [](store::Store& s) {
        return book_links_persons(s, time::unix_seconds_now());
    });
    if (!links.ok()) co_return std::move(links).error();
    // Statuses come for all links at once and the wanted one is picked out. No match is not an
    // error: the caller gets a default status.
    for (auto& link : *links)
        if (link.account_id == account_id) co_return std::move(link);
    co_return BookLinkStatus{};
}

}  // namespace vrk::book
