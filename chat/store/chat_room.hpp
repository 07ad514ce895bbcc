// The room records of the chat cache: what the room refresh writes into a
// room row (ChatRoomInfo) and what the room list answers (ChatRoom). Writing
// and reading the rows belongs to the cache itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/store/member.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::chat {

struct ChatRoomInfo {
    std::string room_id;
    std::string name;
    bool is_dm = false;
    std::string peer;  // direct chat: the other person's chat user id
    std::vector<Member> members;
    bool invite = false;  // invited, not yet answered
    std::string inviter;  // who invited, for display
    bool encrypted = false;
    bool operator==(const ChatRoomInfo&) const = default;
};

// One room with its counts and the line of its last message; times are Unix
// milliseconds.
struct ChatRoom {
    std::string room_id;
    std::string name;
    bool is_dm = false;
    std::string peer;
    std::optional<std::string> peer_email;  // the address the peer's user id encodes
    std::vector<Member> members;            // empty when the stored list is unreadable
    bool invite = false;
    std::string inviter;
    bool encrypted = false;
    bool external = false;      // at least one member is external
    std::int64_t unread = 0;    // others' messages after the read mark
    std::int64_t mentions = 0;  // of those, the ones that mention the user
    std::int64_t last_ts = 0;   // the last message's time, else the row's creation
    std::string last_text;      // the last message's preview line
    std::string last_sender;    // its sender's display name
    std::string last_sender_id;
    bool last_mine = false;
    bool operator==(const ChatRoom&) const = default;
};

void write_json(json::Writer& w, const ChatRoom& room);
// The same keys into an object the caller has opened, after keys of its own.
void write_room_fields(json::Writer& w, const ChatRoom& room);

// The names the room-list commands use for the same records.
using CachedRoom = ChatRoom;
using MemberEntry = Member;

}  // namespace vrk::chat
