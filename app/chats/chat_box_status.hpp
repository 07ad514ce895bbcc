// ChatBoxStatus: where one mailbox's chats stand (off, none, connecting,
// online, offline, relogin), as `chat_status` answers it. The connection code
// writes these records into the chat state; the command only reads them.
#pragma once

#include <string>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::chats {

struct ChatBoxStatus {
    std::string account_id;
    std::string email;
    std::string state = "off";
    std::string server;
    std::string user_id;
    std::string org;
    std::vector<std::string> internal_domains;
    std::string note;   // progress of a connection attempt
    std::string error;  // the last failure, or why the mailbox has no chats
    bool awaiting_code = false;
    std::string code_from;  // the sender of the awaited login-code letter
    bool code_manual = false;
    std::string access;

    bool operator==(const ChatBoxStatus&) const = default;
};

// The thirteen keys "accountId" … "access", always all of them, in field order.
void write_json(json::Writer& w, const ChatBoxStatus& status);

}  // namespace vrk::chats
