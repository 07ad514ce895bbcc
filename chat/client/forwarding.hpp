// The rules of forwarding a cached message into another room: which messages
// may go, the marker that names the first author, and the content the copy is
// sent with. Reading the cache, fetching the source event and sending are the
// forwarding command's.
#pragma once

#include <string_view>

#include "chat/client/message_row.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// A removed message, a call signal or an undecryptable message cannot be
// forwarded: the chat error "такое сообщение переслать нельзя".
Status check_forwardable(const MessageRow& source);

// The source's own marker when it is itself a forward (so a chain of forwards
// names the first author), else {"from", "sender", "ts"} of the source.
json::Value forward_marker(const MessageRow& source);

// Texts, notices and emotes are forwarded as a new content; every other kind
// is sent again from the source event's content, pointing at the same media.
bool forwards_as_new_text(std::string_view kind);

// The new content of a forwarded text, notice or emote, with its mail card
// when the source has one.
json::Value forwarded_text_content(const MessageRow& source);

// The content of the source event, fetched from the room, without its
// relation, edit and mentions and with the marker. An event still encrypted
// gives the chat error that it cannot be forwarded yet; one removed since it
// was cached (no message type left) the refusal of check_forwardable.
Result<json::Value> forwarded_event_content(const json::Value& source_event,
                                            const MessageRow& source);

// The chat error for a source event that could not be fetched.
CoreError forward_source_failed(std::string_view reason);

}  // namespace vrk::chat
