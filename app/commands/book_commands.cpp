/*
 * Passes the address-book commands on to app/book, supplying what the front end does not send: the
 * process's vault, the current time and a fixed flag for the manual sync. The coroutine bodies
 * await one routine and return its result as it is, while the listing is a plain function that
 * reads the store. Strings are moved into the routine, so none can be used after the call.
 */
#include "app/commands/book_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/book/book_link_changes.hpp"
#include "app/book/book_sync.hpp"
#include "app/shell/app_state.hpp"
#include "core/book/book_dossier.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;

awaitable<Result<book::BookLinkStatus>> book_connect(shell::AppHandle& app, shell::AppState& state,
                                                     std::string account_id, std::string password,
                                                     std::optional<std::string> url) {
    // An absent url goes on as an empty optional, so what to do without an address is decided by
    // connect_address_book, not here.
    co_return co_await book::connect_address_book(app, state, secrets::app_vault(), std::move(account_id),
                                                  std::move(password), std::move(url));
}

awaitable<Result<book::BookLinkStatus>> book_import_vcf(shell::AppHandle& app, shell::AppState& state,
                                                        std::string account_id, std::string text) {
    co_return co_await book::import_address_book(app, state, secrets::app_vault(), std::move(account_id),
                                                 std::move(text));
}

awaitable<Status> book_disconnect(shell::AppHandle& app, shell::AppState& state, std::string account_id) {
    co_return co_await book::disconnect_address_book(app, state, secrets::app_vault(), std::move(account_id));
}

awaitable<Result<std::uint64_t>> book_sync_now(shell::AppHandle& app, shell::AppState& state,
                                               std::optional<std::string> account_id) {
    // The mailbox is optional, and its absence is passed on instead of being refused. The closing
    // true is fixed here, so the front end has no say in it.
    co_return co_await book::book_sync_account(app, state, secrets::app_vault(), std::move(account_id), true);
}

Result<std::vector<book::BookLinkStatus>> book_links(shell::AppState& state) {
    // The time is taken once per call and handed in, so all the links of one answer are judged
    // against the same second.
    return book::book_links_persons(state.store(), time::unix_seconds_now());
}

awaitable<Result<std::uint64_t>> book_set_dossier(shell::AppHandle& app, shell::AppState& state,
                                                  std::string account_id, bool on) {
    co_return co_await book::switch_book_to_dossier(app, state, std::move(account_id), on);
}

}  // namespace

// The argument names follow the order of the body's parameters after app and state. book_links has
// none, so its entry carries just the command's name.
void register_book_commands(CommandTable& table) {
    table.async<"book_connect", "accountId", "password", "url">(book_connect);
    table.async<"book_import_vcf", "accountId", "text">(book_import_vcf);
    table.async<"book_disconnect", "accountId">(book_disconnect);
    table.async<"book_sync_now", "accountId">(book_sync_now);
    table.async<"book_links">(book_links);
    table.async<"book_set_dossier", "accountId", "on">(book_set_dossier);
}

}  // namespace vrk::commands
