// ChatNotice: what a mailbox's chat client tells the application (rooms or
// messages changed, typing, receipts, calls, protocols, the sync's health),
// and the listener that receives it. Turning notices into front-end events
// and desktop notifications is the application's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::chat {

struct ChatNotice {
    // Some room row of the cache may have changed; the room list is read again.
    struct RoomsChanged {
        bool operator==(const RoomsChanged&) const = default;
    };
    // A message newly stored in the cache.
    struct NewMessage {
        bool is_direct = false;
        bool mine = false;
        bool mention = false;
        std::int64_t ts = 0;  // Unix milliseconds
        std::string room_id;
        std::string room_name;
        std::string sender;
        std::string sender_name;
        std::string preview;
        bool operator==(const NewMessage&) const = default;
    };
    struct TypingMember {
        std::string user_id;
        std::string name;
        bool operator==(const TypingMember&) const = default;
    };
    // Who types in a room now; an empty list clears the indicator.
    struct Typing {
        std::string room_id;
        std::vector<TypingMember> members;
        bool operator==(const Typing&) const = default;
    };
    // Other members' read receipts of the room were stored.
    struct ReceiptsChanged {
        std::string room_id;
        bool operator==(const ReceiptsChanged&) const = default;
    };
    // Cached messages of the room were edited, removed or reacted to.
    struct MessagesChanged {
        std::string room_id;
        bool operator==(const MessagesChanged&) const = default;
    };
    // The server no longer accepts the access token; the sync has stopped.
    struct SessionExpired {
        bool operator==(const SessionExpired&) const = default;
    };
    // Another member posted a meeting protocol.
    struct ProtocolReceived {
        json::Value card;
        std::string room_id;
        std::string own_user_id;
        bool operator==(const ProtocolReceived&) const = default;
    };
    struct IncomingCall {
        bool is_direct = false;
        bool video = false;
        std::int64_t ts = 0;  // Unix milliseconds, of the signal
        std::string room_id;
        std::string room_name;
        std::string sender;
        std::string sender_name;
        std::string call_id;
        bool operator==(const IncomingCall&) const = default;
    };
    // A ring was withdrawn or the call is over.
    struct CallEnded {
        std::string room_id;
        std::string call_id;
        bool operator==(const CallEnded&) const = default;
    };
    // The last sync request succeeded, or failed with `error`.
    struct SyncStatus {
        bool ok = false;
        std::optional<std::string> error;
        bool operator==(const SyncStatus&) const = default;
    };

    // The alternatives keep their order: the application numbers notices by it.
    std::variant<RoomsChanged, NewMessage, Typing, ReceiptsChanged, MessagesChanged, SessionExpired,
                 ProtocolReceived, IncomingCall, CallEnded, SyncStatus>
        notice;

    bool operator==(const ChatNotice&) const = default;
};

// Called synchronously on the task that raises the notice, so it must return
// quickly and start longer work on tasks of its own. Every copy of a mailbox's
// chat client holds the same listener.
using ChatNoticeListener = std::function<void(ChatNotice)>;

}  // namespace vrk::chat
