/*
 * Answers calls about people from the store and keeps nothing between them. The plain bodies call
 * core/persons with the state's store, reading the clock at the call where a time is needed. The
 * two coroutines instead pass the runtime and a store handle to a job and await it. Only
 * person_rule_set emits an event, so that views can follow a changed rule.
 */
#include "app/commands/person_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "app/store_jobs/person_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/persons/person_list.hpp"
#include "core/persons/person_lookup.hpp"
#include "core/persons/person_rules.hpp"
#include "core/persons/suggested_persons.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

namespace asio = boost::asio;

// The plain functions run as jobs on the blocking pool (the table sees to it);
// the two coroutines await the persons store jobs of their own.

// ---- VIP rules -------------------------------------------------------------------

Result<std::optional<persons::PersonRule>> person_rule_get(shell::AppState& state, std::int64_t id) {
    return persons::person_rule(state.store(), id);
}

// No rule (or null) takes the person off the VIP list. The reminder task and the
// letter list's stars read the rules again on this event.
Status person_rule_set(shell::AppHandle& app, shell::AppState& state, std::int64_t id,
                       std::optional<persons::PersonRule> rule) {
    // Saving comes first: a failed save leaves here with its error, so the event announces only
    // rules that are stored. The event's own result is dropped, since the rule is already kept by
    // then.
    VRK_TRY(persons::save_person_rules(state.store(), id, rule, time::unix_seconds_now()));
    (void)events::emit_unit_event(app.events(), events::names::kVipUpdated);
    return {};
}

Result<std::vector<std::string>> vip_emails(shell::AppState& state) { return persons::vip_addresses(state.store()); }

// ---- lists and look-ups -------------------------------------------------------------

Result<std::vector<persons::PersonListEntry>> persons(shell::AppState& state, std::string q, std::string category,
                                                      std::optional<std::vector<std::string>> accounts) {
    // A missing account list and an empty one become the same empty vector here, so persons_list
    // cannot tell them apart.
    return persons::persons_list(state.store(), q, category, persons::kPersonsPageLimit,
                                 accounts.value_or(std::vector<std::string>{}), time::unix_seconds_now());
}

Result<std::int64_t> persons_count(shell::AppState& state, std::optional<std::vector<std::string>> accounts) {
    // Neither q nor category is taken, so this number does not follow the filters of a list on
    // show and may differ from its length.
    return persons::persons_count(state.store(), accounts.value_or(std::vector<std::string>{}),
                                  time::unix_seconds_now());
}

Result<std::vector<persons::PersonListEntry>> person_lookup(shell::AppState& state, std::string q,
                                                            std::optional<std::uint64_t> limit) {
    // Null takes the default; a given limit is only capped from above, so 0 stays 0. The minimum
    // is taken in 64 bits before the value becomes a size_t, so a huge limit cannot wrap to a
    // small one on a narrower platform.
    const std::size_t n = limit ? std::min<std::uint64_t>(*limit, persons::kLookupMostPersons)
                                : persons::kLookupDefaultPersons;
    return persons::person_lookup(state.store(), q, n, time::unix_seconds_now());
}

Result<std::vector<persons::PersonListEntry>> persons_suggested(shell::AppState& state,
                                                                std::optional<std::vector<std::string>> accounts) {
    return persons::suggested_persons(state.store(), accounts.value_or(std::vector<std::string>{}),
                                      persons::kSuggestedPersonsLimit, time::unix_seconds_now());
}

// The handle is taken by value so that the coroutine frame owns it while suspended; state is a
// reference and must outlive the wait.
asio::awaitable<Result<std::string>> email_for_name(shell::AppHandle app, shell::AppState& state, std::string name) {
    co_return co_await store_jobs::email_for_name_job(app.runtime(), state.store_handle(), std::move(name));
}

asio::awaitable<Result<persons::DossierCounts>> dossier_counts(shell::AppHandle app, shell::AppState& state,
                                                               std::optional<std::vector<std::string>> accounts) {
    // Unlike in the plain bodies, the optional goes on as it is, so the job can still tell null
    // from an empty list.
    co_return co_await store_jobs::dossier_counts_job(app.runtime(), state.store_handle(), std::move(accounts));
}

}  // namespace

// The argument names follow the order of each body's parameters after app and state. In "persons"
// both q and category are strings, so the types would not reveal a swap of the two.
void register_person_commands(CommandTable& table) {
    table.async<"person_rule_get", "id">(person_rule_get);
    table.async<"person_rule_set", "id", "rule">(person_rule_set);
    table.async<"vip_emails">(vip_emails);
    table.async<"persons", "q", "category", "accounts">(persons);
    table.async<"persons_count", "accounts">(persons_count);
    table.async<"person_lookup", "q", "limit">(person_lookup);
    table.async<"persons_suggested", "accounts">(persons_suggested);
    table.async<"email_for_name", "name">(email_for_name);
    table.async<"dossier_counts", "accounts">(dossier_counts);
}

}  // namespace vrk::commands
