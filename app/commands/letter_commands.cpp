/*
 * Connects the front end's letter calls to the routines that list, search, open and mark letters.
 * The registration at the end pairs a command name and its argument names with a function above
 * it. Listing and lookup bodies need only the store, while opening a letter or thread, finding
 * important letters and setting read marks also take the app handle. Missing peek and days
 * arguments get their defaults here; missing paging arguments are passed on as missing.
 */
#include "app/commands/letter_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/letters/important_letters.hpp"
#include "app/letters/letter_reading.hpp"
#include "app/letters/read_flags.hpp"
#include "app/letters/reading_jobs.hpp"
#include "app/shell/app_state.hpp"
#include "core/mail/analysis/mail_alert.hpp"
#include "core/persons/vip_nudge.hpp"
#include "core/requisites/requisite_alerts.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;

// The bodies are plain functions: the table runs each as a job on the blocking pool.

Result<std::vector<mail::MessageSummary>> messages(AppState& state, std::optional<std::string> account_id,
                                                   std::optional<std::int64_t> limit,
                                                   std::optional<std::int64_t> offset) {
    return letters::messages_job(state.store(), account_id, limit, offset);
}

Result<mail::MessagePage> query_messages(AppState& state, mail::MessageQuery query) {
    return letters::query_job(state.store(), query);
}

Result<std::vector<mail::MessageSummary>> search(AppState& state, std::string query) {
    return letters::search_job(state.store(), query);
}

// A call without peek behaves like peek false, the same default that thread uses.
Result<mail::MessageDetail> message(AppHandle& app, AppState& state, std::int64_t id, std::optional<bool> peek) {
    return letters::open_letter(app, state, id, peek.value_or(false));
}

Result<std::optional<std::int64_t>> message_by_mid(AppState& state, std::string mid) {
    return letters::message_by_mid_job(state.store(), mid);
}

// Only days gets a default here. The account list stays optional, so a missing list and an empty
// one remain different for important_letters.
Result<std::vector<std::int64_t>> important_ids(AppHandle& app, AppState& state, std::optional<std::int64_t> days,
                                                std::optional<std::vector<std::string>> accounts) {
    return letters::important_letters(app, state, days.value_or(letters::kImportantDays), accounts);
}

// False means that the lookup found no letter with this Message-ID. A failed lookup or a failed
// write returns an error instead, so true is answered only after the stop has succeeded.
Result<bool> vip_stop_mid(AppState& state, std::string mid) {
    VRK_TRY_ASSIGN(auto letter, letters::message_by_mid_job(state.store(), mid));
    if (!letter) return false;
    VRK_TRY(persons::vip_nudge_stop(state.store(), *letter, time::unix_seconds_now()));
    return true;
}

Status resolve_alert(AppState& state, std::int64_t alert_id, mail::AlertStatus status) {
    return requisites::set_alert_status(state.store(), alert_id, status);
}

Result<std::vector<mail::MessageDetail>> thread(AppHandle& app, AppState& state, std::string account_id,
                                                std::string key, std::optional<bool> peek) {
    return letters::open_thread(app, state, account_id, key, peek.value_or(false));
}

Status set_seen(AppHandle& app, AppState& state, std::int64_t id, bool seen) {
    return letters::apply_seen(app, state, id, seen);
}

}  // namespace

// The argument names stand in the order of the function's parameters, with app and state left out.
// A change to the parameter order has to be repeated here.
void register_letter_commands(CommandTable& table) {
    table.async<"messages", "accountId", "limit", "offset">(messages);
    table.async<"query_messages", "query">(query_messages);
    table.async<"search", "query">(search);
    table.async<"message", "id", "peek">(message);
    table.async<"message_by_mid", "mid">(message_by_mid);
    table.async<"important_ids", "days", "accounts">(important_ids);
    table.async<"vip_stop_mid", "mid">(vip_stop_mid);
    table.async<"resolve_alert", "alertId", "status">(resolve_alert);
    table.async<"thread", "accountId", "key", "peek">(thread);
    table.async<"set_seen", "id", "seen">(set_seen);
}

}  // namespace vrk::commands
