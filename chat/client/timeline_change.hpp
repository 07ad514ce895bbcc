// TimelineChange: what one timeline event changes in a mailbox's chat cache: a
// new message, an edit, a removal or a reaction. Reading events into changes
// and storing changes are done elsewhere (event conversion, chat cache).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "chat/client/message_row.hpp"

namespace vrk::chat {

struct TimelineChange {
    struct Message {
        MessageRow row;
        bool operator==(const Message&) const = default;
    };
    // A replacement of an earlier message's text.
    struct Edit {
        std::string target_event_id;  // the message edited
        std::string body;             // its new text
        std::int64_t ts = 0;          // time of the edit, Unix milliseconds
        // Who sent the edit. The homeserver lets any member send a replacement,
        // so the cache applies it only to a message of the same sender.
        std::string sender;
        bool operator==(const Edit&) const = default;
    };
    // Removal of a message or of a reaction.
    struct Redaction {
        std::string target_event_id;
        std::int64_t ts = 0;  // time of the removal, Unix milliseconds
        bool operator==(const Redaction&) const = default;
    };
    struct Reaction {
        std::string event_id;  // of the reaction itself
        std::string room_id;
        std::string target_event_id;  // the message it annotates
        std::string key;              // as a rule an emoji
        std::string sender;
        std::int64_t ts = 0;  // Unix milliseconds
        bool operator==(const Reaction&) const = default;
    };

    std::variant<Message, Edit, Redaction, Reaction> change;

    bool operator==(const TimelineChange&) const = default;
};

}  // namespace vrk::chat
