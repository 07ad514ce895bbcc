#include "app/commands/event_commands.hpp"

#include <cstdint>
#include <vector>

#include "app/shell/app_state.hpp"
#include "core/calendar/events_query.hpp"

namespace vrk::commands {
namespace {

Result<std::vector<calendar::CalendarEvent>> events_for_message(shell::AppState& state,
                                                                std::int64_t message_id) {
    return calendar::events_for_message(state.store(), message_id);
}

}  // namespace

void register_event_commands(CommandTable& table) {
    table.async<"events_for_message", "messageId">(events_for_message);
}

}  // namespace vrk::commands
