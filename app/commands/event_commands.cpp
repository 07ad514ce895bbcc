#include "app/commands/event_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "app/invitations/invitation_answer.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/calendar/events_query.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

Result<std::vector<calendar::CalendarEvent>> events_for_message(shell::AppState& state,
                                                                std::int64_t message_id) {
    return calendar::events_for_message(state.store(), message_id);
}

Result<std::vector<calendar::CalendarEvent>> events_between(shell::AppState& state, std::int64_t from,
                                                            std::int64_t to,
                                                            std::optional<std::vector<std::string>> accounts) {
    return calendar::calendar_items(state.store(), from, to, accounts);
}

Result<std::optional<calendar::CalendarEvent>> event_get(shell::AppState& state, std::string account_id,
                                                        std::string uid) {
    return calendar::find_event_by_uid(state.store(), account_id, uid);
}

Status snooze_event(shell::AppState& state, std::string account_id, std::string uid, std::int64_t minutes) {
    return calendar::snooze_event(state.store(), account_id, uid, minutes, time::unix_seconds_now());
}

Status mute_event(shell::AppState& state, std::string account_id, std::string uid, std::int64_t start) {
    return calendar::mute_event(state.store(), account_id, uid, start);
}

boost::asio::awaitable<Status> respond_event(shell::AppHandle& app, shell::AppState& state, std::string account_id,
                                             std::string uid, std::string response) {
    co_return co_await invitations::respond_event(app, state, std::move(account_id), std::move(uid),
                                                  std::move(response));
}

}  // namespace

void register_event_commands(CommandTable& table) {
    table.async<"events_between", "from", "to", "accounts">(events_between);
    table.async<"events_for_message", "messageId">(events_for_message);
    table.async<"event_get", "accountId", "uid">(event_get);
    table.async<"respond_event", "accountId", "uid", "response">(respond_event);
    table.async<"snooze_event", "accountId", "uid", "minutes">(snooze_event);
    table.async<"mute_event", "accountId", "uid", "start">(mute_event);
}

}  // namespace vrk::commands
