/*
 * Reads the chat list's settings and flips two of its switches. Both setters go through
 * switch_chat_list, which changes the list in memory, saves it and then announces the change.
 */
#include "app/commands/chat_switch_commands.hpp"

#include <functional>

#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"
#include "core/chat/chats_file.hpp"

namespace vrk::commands {
namespace {

using chats::ChatState;
using shell::AppHandle;

chat::ChatsFile chat_config(ChatState& cs) { return cs.chat_list(); }

// A failed save is not the user's concern: the switch holds in memory and the
// next save writes it.
void switch_chat_list(AppHandle& app, ChatState& cs, const std::function<void(chat::ChatsFile&)>& change) {
    // The change comes first so that both the save and whoever reads the list on the event see the
    // new value. The save's outcome is not looked at, so the setters answer with success either
    // way.
    cs.update_chat_list(change);
    cs.save_chat_list();
    chats::emit_chat_list_changed(app);
}

Status chat_set_notify(AppHandle& app, ChatState& cs, bool on) {
    switch_chat_list(app, cs, [on](chat::ChatsFile& list) { list.notify = on; });
    return Status{};
}

Status chat_set_transcribe(AppHandle& app, ChatState& cs, bool on) {
    switch_chat_list(app, cs, [on](chat::ChatsFile& list) { list.transcribe = on; });
    return Status{};
}

}  // namespace

void register_chat_switch_commands(CommandTable& table) {
    table.sync<"chat_config">(chat_config);
    table.sync<"chat_set_notify", "on">(chat_set_notify);
    table.sync<"chat_set_transcribe", "on">(chat_set_transcribe);
}

}  // namespace vrk::commands
