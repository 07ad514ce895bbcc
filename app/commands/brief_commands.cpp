#include "app/commands/brief_commands.hpp"

#include "app/shell/app_state.hpp"
#include "core/briefing/day_briefing.hpp"
#include "core/telegram/chat_context.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;

// A few chats are a reminder; the whole list is the Telegram view's.
constexpr std::size_t kBriefingChats = 6;

// A plain body: the table runs it as a job on the blocking pool.
Result<briefing::BriefPayload> brief(AppHandle&, AppState& state, mail::AccountSelection accounts) {
    return briefing::build_day_briefing(state.store(), accounts, telegram::tg_enabled_chats_for_context(kBriefingChats),
                                        time::unix_seconds_now());
}

}  // namespace

void register_brief_commands(CommandTable& table) { table.async<"brief", "accounts">(brief); }

}  // namespace vrk::commands
