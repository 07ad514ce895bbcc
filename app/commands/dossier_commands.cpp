/*
 * Changes who is in the dossier and which card holds an address, then tells the page when a card's
 * addresses have moved. Plain functions use the store directly, since the table runs them on the
 * blocking pool; the coroutines await a store job instead. The commands that unite, merge, link or
 * unlink call binding_changed after the store has accepted the change, and the membership commands
 * send no event from here. Times are read here and passed down.
 */
#include "app/commands/dossier_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "app/store_jobs/person_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/persons/address_binding.hpp"
#include "core/persons/card_editing.hpp"
#include "core/persons/dossier.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

namespace asio = boost::asio;
using Accounts = std::optional<std::vector<std::string>>;

// The plain functions run as jobs on the blocking pool (the table sees to it).
// Moving addresses between cards changes whom proposals and tasks name, so
// the identity commands tell the page to read them again.
void binding_changed(shell::AppHandle& app) {
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
}

// ---- dossier membership ------------------------------------------------------------

asio::awaitable<Result<persons::Person>> person_add(shell::AppHandle app, shell::AppState& state, std::string email,
                                                    Accounts accounts) {
    // A coroutine body runs on the runtime's executor, not in a blocking job, so the store work is
    // awaited as one. The time is read before the job is handed over, so waiting for the pool does
    // not shift it.
    co_return co_await store_jobs::person_add_job(app.runtime(), state.store_handle(), std::move(email),
                                                  std::move(accounts), time::unix_seconds_now());
}

// A missing accounts key is passed on as an empty list, so the store function sees no difference
// between the two.
Status person_remove_from_dossier(shell::AppState& state, std::int64_t id, Accounts accounts) {
    return persons::remove_from_dossier(state.store(), id, accounts.value_or(std::vector<std::string>{}),
                                        time::unix_seconds_now());
}

Status person_hide(shell::AppState& state, std::string email) {
    return persons::hide_email(state.store(), email, time::unix_seconds_now());
}

Status person_set_primary(shell::AppState& state, std::int64_t id, std::string email) {
    return persons::set_primary_email(state.store(), id, email);
}

// ---- which card an address belongs to ------------------------------------------------

asio::awaitable<Result<bool>> person_unite(shell::AppHandle app, shell::AppState& state,
                                           std::vector<std::string> emails) {
    auto united = co_await store_jobs::person_unite_job(app.runtime(), state.store_handle(), std::move(emails),
                                                        time::unix_seconds_now());
    // Success has to be tested before the value is read. A successful false is returned to the
    // page without an event, as is an error.
    if (united.ok() && *united) binding_changed(app);
    co_return united;
}

Status person_merge(shell::AppHandle& app, shell::AppState& state, std::int64_t into, std::int64_t from) {
    // VRK_TRY returns a failure from here at once, so the event below is sent only after a
    // completed merge. person_link and person_unlink keep the same order.
    VRK_TRY(persons::merge_persons(state.store(), into, from, time::unix_seconds_now()));
    binding_changed(app);
    return {};
}

Status person_link(shell::AppHandle& app, shell::AppState& state, std::int64_t id, std::string email) {
    VRK_TRY(persons::assign_email(state.store(), id, email, time::unix_seconds_now()));
    binding_changed(app);
    return {};
}

// The address alone picks the link to drop; unlike person_link, no card id is needed.
Status person_unlink(shell::AppHandle& app, shell::AppState& state, std::string email) {
    VRK_TRY(persons::remove_person_email(state.store(), email));
    binding_changed(app);
    return {};
}

}  // namespace

void register_dossier_commands(CommandTable& table) {
    table.async<"person_add", "email", "accounts">(person_add);
    table.async<"person_remove_from_dossier", "id", "accounts">(person_remove_from_dossier);
    table.async<"person_hide", "email">(person_hide);
    table.async<"person_set_primary", "id", "email">(person_set_primary);
    table.async<"person_unite", "emails">(person_unite);
    // Both ids are std::int64_t, so the build would accept these keys in the other order, and the
    // merge would then run in the opposite direction.
    table.async<"person_merge", "into", "from">(person_merge);
    table.async<"person_link", "id", "email">(person_link);
    table.async<"person_unlink", "email">(person_unlink);
}

}  // namespace vrk::commands
