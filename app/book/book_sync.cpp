/*
 * Refreshes CardDAV books link by link and carries changed books on into contacts and dossiers.
 * For each due link the sync takes address and login from the store and the password from the
 * vault, fetches the cards and replaces the stored book. A server failure is written as the link's
 * status, and a status that is not empty makes the link due again on the next run. The follow-up
 * runs once after the loop, not once per book.
 */
#include "app/book/book_sync.hpp"

#include <utility>
#include <vector>

#include "app/shell/store_jobs.hpp"
#include "core/book/book_dossier.hpp"
#include "core/book/book_links.hpp"
#include "core/book/carddav_fetch.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::book {

using boost::asio::awaitable;

awaitable<void> book_contacts_to_dossiers(shell::AppHandle app, shell::AppState& state) {
    shell::Runtime& runtime = app.runtime();
    auto rebuilt = co_await shell::with_store(runtime, state, [](store::Store& s) { return mail::rebuild_contacts(s); });
    if (!rebuilt.ok()) co_return;
    auto added = co_await shell::with_store(
        runtime, state, [](store::Store& s) { return add_books_to_dossiers(s, time::unix_seconds_now()); });
    // A failed dossier step counts as nobody added, and the event still goes out because the
    // contacts were already rebuilt.
    const std::uint64_t count = added.ok() ? *added : 0;
    if (count > 0) log::module_logger("vrk_lib::book")->info("контакты книги в досье: {}", count);
    (void)events::emit_unit_event(app.events(), events::names::kContactsUpdated);
}

awaitable<Result<std::uint64_t>> book_sync_account(shell::AppHandle app, shell::AppState& state,
                                                   secrets::Vault& vault, std::optional<std::string> account,
                                                   bool force) {
    shell::Runtime& runtime = app.runtime();
    const std::int64_t now = time::unix_seconds_now();
    auto links = co_await shell::with_store(runtime, state, [](store::Store& s) { return list_book_links(s); });
    if (!links.ok()) co_return std::move(links).error();

    std::uint64_t count = 0;
    bool replaced_any = false;
    for (const auto& link : *links) {
        if (link.kind != kCardDavKind) continue;
        if (account && link.account_id != *account) continue;
        // With an empty status, a link synced 21599 seconds ago is skipped and one synced 21600
        // seconds ago is fetched. A forced run or a recorded failure ignores the age.
        if (!force && now - link.last_sync < kBookSyncInterval && link.status.empty()) continue;
        const std::string id = link.account_id;
        auto where = co_await shell::with_store(runtime, state, [&](store::Store& s) { return carddav_link(s, id); });
        if (!where.ok()) co_return std::move(where).error();
        if (!*where) continue;
        auto password = co_await shell::run_blocking(
            runtime, [&] { return secrets::vault_get_string(vault, "carddav:" + id); });
        // An unreadable vault and a missing password are treated alike: the link keeps its book
        // and status, and the run goes on.
        if (!password.ok() || !*password) continue;
        const auto& [url, username] = **where;

        auto fetched = co_await carddav_fetch_contacts(url, username, **password);
        if (!fetched.ok()) {
            const std::string failure = fetched.error().text();
            (void)co_await shell::with_store(runtime, state,
                                             [&](store::Store& s) { return set_book_status(s, id, failure); });
            continue;
        }
        count += fetched->size();
        auto stored = co_await shell::with_store(runtime, state, [&](store::Store& s) {
            return replace_book(s, id, kCardDavKind, url, username, *fetched, time::unix_seconds_now());
        });
        if (!stored.ok()) co_return std::move(stored).error();
        // A flag rather than a test of `count`, because a server that now answers no contacts also
        // replaces the book, and the contacts must follow.
        replaced_any = true;
    }
    if (replaced_any) co_await book_contacts_to_dossiers(app, state);
    co_return count;
}

}  // namespace vrk::book
