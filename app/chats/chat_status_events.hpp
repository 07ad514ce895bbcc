// Announcing a change of a mailbox's chat status or chat list to the front
// end, and the progress notes of a connection attempt. The front end answers
// "chat-status" by asking `chat_status` again; the events carry the mailbox only.
#pragma once

#include <string>
#include <string_view>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_handle.hpp"

namespace vrk::chats {

// "chat-status" {"accountId"}; a failure to send is dropped.
void emit_chat_status(const shell::AppHandle& app, const std::string& account_id);
// "chat-updated" {"accountId", "roomId": null}.
void emit_chats_changed(const shell::AppHandle& app, const std::string& account_id);
// "chat-updated" {"accountId": null, "roomId": null}: a change of no one mailbox.
void emit_chat_list_changed(const shell::AppHandle& app);

// Changes the record, then announces it.
void set_chat_status(const shell::AppHandle& app, ChatState& cs, const std::string& account_id,
                     const std::function<void(ChatBoxStatus&)>& change);

// Who a connection attempt reports its progress for. Only an attempt that
// connects the chats reports; the organisation-only sign-in is silent.
struct ChatProgress {
    shell::AppHandle app;
    std::string account_id;
    std::string email;
    bool with_chats = false;

    // State "connecting" with the note, error emptied, and the event.
    void report(std::string_view note) const;
};

}  // namespace vrk::chats
