// Keeping a mailbox's CalDAV calendars and the store in step, both ways: one
// account's sync (its pending deletions and new events sent, its enabled
// calendars fetched over a fixed window and merged) and the pass over every
// link that the command, the calendar view and the five-minute refresh run.
// The requests are core/calendar/caldav's; the merge rules are
// core/calendar/server_events.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::calendar {

// The window of a sync around now: a month back, half a year ahead.
inline constexpr std::int64_t kSyncBackSeconds = 2'678'400;    // 31 days
inline constexpr std::int64_t kSyncAheadSeconds = 15'811'200;  // 183 days

// One account: sends its pending deletions (outcome not looked at), uploads
// its new own events, fetches and merges each enabled calendar, sends the
// deletions the merge uncovered, marks the orphan invitations, clears the
// events of disabled calendars whatever their dates, records the success
// (status emptied, last sync now) and emits "proposals-updated". Answers the
// number of event instances written. A mailbox without a usable link
// answers 0 and touches nothing. A failure ends the run with the link's, the
// upload's, a fetch's or the store's error; calendars merged before it keep
// what was written, and the link's status is left to the caller.
boost::asio::awaitable<Result<std::uint64_t>> sync_caldav_account(const shell::AppHandle& app,
                                                                 shell::AppState& state, std::string account_id);

// Every enabled link, one after another in the store's order, the counts
// added up. A link whose sync fails gets the failure as its status ("временно
// нет связи с календарём — повторю автоматически (…)" around a passing one)
// and the others go on. Fails only when the links cannot be listed.
boost::asio::awaitable<Result<std::uint64_t>> caldav_sync_all(const shell::AppHandle& app, shell::AppState& state);

}  // namespace vrk::calendar
