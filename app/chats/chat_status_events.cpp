#include "app/chats/chat_status_events.hpp"

#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"

namespace vrk::chats {

void emit_chat_status(const shell::AppHandle& app, const std::string& account_id) {
    (void)events::emit_json_event(app.events(), events::names::kChatStatus, json::Value{{"accountId", account_id}});
}

void emit_chats_changed(const shell::AppHandle& app, const std::string& account_id) {
    (void)events::emit_json_event(app.events(), events::names::kChatUpdated,
                                  json::Value{{"accountId", account_id}, {"roomId", nullptr}});
}

void emit_chat_list_changed(const shell::AppHandle& app) {
    (void)events::emit_json_event(app.events(), events::names::kChatUpdated,
                                  json::Value{{"accountId", nullptr}, {"roomId", nullptr}});
}

void set_chat_status(const shell::AppHandle& app, ChatState& cs, const std::string& account_id,
                     const std::function<void(ChatBoxStatus&)>& change) {
    cs.update_status(account_id, change);
    emit_chat_status(app, account_id);
}

void ChatProgress::report(std::string_view note) const {
    if (!with_chats) return;
    auto* cs = app.managed().find<ChatState>();
    if (!cs) return;
    set_chat_status(app, *cs, account_id, [&](ChatBoxStatus& s) {
        if (!email.empty()) s.email = email;
        s.state = "connecting";
        s.note = std::string(note);
        s.error.clear();
    });
}

}  // namespace vrk::chats
