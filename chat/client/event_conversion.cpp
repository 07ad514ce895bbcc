// Timeline events into chat cache changes; see event_conversion.hpp.
#include "chat/client/event_conversion.hpp"

#include <cstdint>
#include <limits>

#include "chat/client/content_keys.hpp"
#include "chat/client/event_json.hpp"
#include "chat/client/media_notes.hpp"
#include "chat/client/mentions.hpp"
#include "chat/client/message_type_fields.hpp"
#include "chat/client/reply_fallback.hpp"
#include "core/json/writer.hpp"

namespace vrk::chat {

namespace {

// What every message-like event carries; events without it are not kept.
struct EventFrame {
    // The pointers lead into the event's own JSON and copy nothing, so a frame is usable only
    // while that event lives. In a frame returned by read_frame none of them is null.
    const std::string* type = nullptr;
    const std::string* event_id = nullptr;
    const std::string* sender = nullptr;
    std::int64_t ts = 0;
    const json::Value* content = nullptr;
    bool redacted = false;
};

std::optional<EventFrame> read_frame(const json::Value& event) {
    // The mere presence of the key marks a state event, even when its value is an empty string.
    if (!event.is_object() || event.contains("state_key")) return std::nullopt;
    EventFrame f;
    f.type = json_string_member(&event, "type");
    f.event_id = json_string_member(&event, "event_id");
    f.sender = json_string_member(&event, "sender");
    f.content = json_member(event, "content");
    const std::optional<std::uint64_t> ts = json_count_member(&event, "origin_server_ts");
    // The upper bound keeps the cast below from turning a huge time negative: 9223372036854775807
    // still passes, 9223372036854775808 drops the event.
    if (!f.type || !f.event_id || f.event_id->empty() || !f.sender || f.sender->empty() ||
        !f.content || !f.content->is_object() || !ts ||
        *ts > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    f.ts = static_cast<std::int64_t>(*ts);
    // Only the member's presence counts, whatever its value; an event without "unsigned" gives a
    // null pointer, which the outer lookup accepts.
    f.redacted = json_member(json_member(event, "unsigned"), "redacted_because") != nullptr;
    return f;
}

// Folds an empty string into a missing one, so callers need a single null test.
const std::string* non_empty(const std::string* s) {
    return s && !s->empty() ? s : nullptr;
}

std::optional<TimelineChange> reaction(const EventFrame& f, const TimelineRoom& room) {
    if (f.redacted) return std::nullopt;
    const json::Value* relation = json_member(*f.content, "m.relates_to");
    const std::string* rel_type = json_string_member(relation, "rel_type");
    const std::string* target = non_empty(json_string_member(relation, "event_id"));
    const std::string* key = json_string_member(relation, "key");
    // An empty key is accepted here, while an empty target is not, since it would name no event.
    if (!rel_type || *rel_type != "m.annotation" || !target || !key) return std::nullopt;
    return TimelineChange{
        TimelineChange::Reaction{*f.event_id, room.room_id, *target, *key, *f.sender, f.ts}};
}

std::optional<TimelineChange> redaction(const EventFrame& f, const json::Value& event) {
    if (f.redacted) return std::nullopt;
    // Newer room versions carry the removed event in the content, older ones
    // beside it.
    const std::string* target = non_empty(json_string_member(f.content, "redacts"));
    // An empty "redacts" in the content counts as absent, so the outer one is still tried.
    if (!target) target = non_empty(json_string_member(&event, "redacts"));
    if (!target) return std::nullopt;
    // The change names the removed event and the time of the removal; the redaction's own id is
    // not passed on.
    return TimelineChange{TimelineChange::Redaction{*target, f.ts}};
}

// The program's own content keys, in an order where a later key wins the kind.
void read_own_keys(const json::Value& content, MessageRow& row) {
    // A mail card is kept with any JSON type, whereas a forward marker that is no object is
    // ignored.
    if (const json::Value* mail = json_member(content, kMailCardKey))
        row.mail = json::to_json_text(*mail);
    if (const json::Value* fwd = json_member(content, kForwardKey); fwd && fwd->is_object())
        row.fwd = json::to_json_text(*fwd);
    if (const json::Value* call = json_member(content, kCallKey)) {
        row.kind = "call";
        row.media_meta = json::to_json_text(*call);
    }
    // With both keys present the protocol replaces the kind and the metadata of the call, so the
    // row ends as "protocol" with nothing of the call left.
    if (const json::Value* protocol = json_member(content, kProtocolKey)) {
        row.kind = "protocol";
        row.media_meta = json::to_json_text(*protocol);
    }
    media_meta_from_content(content, row);
}

TimelineChange finished(MessageRow row, const TimelineRoom& room) {
    // Without a session the own id is empty and no row counts as the user's.
    row.mine = !room.own_user_id.empty() && row.sender == room.own_user_id;
    // Calling an empty std::function would throw, so a room given without a name lookup yields an
    // empty name.
    row.sender_name = room.member_name ? room.member_name(row.sender) : std::string();
    return TimelineChange{TimelineChange::Message{std::move(row)}};
}

std::optional<TimelineChange> message(const EventFrame& f, const TimelineRoom& room,
                                      MessageRow row) {
    const json::Value& content = *f.content;
    const json::Value* relation = json_member(content, "m.relates_to");
    // The reply target is read only when there is no "rel_type" string. For example, an "m.thread"
    // relation that also holds "m.in_reply_to" leaves reply_to empty, and its body keeps any
    // quoted fallback.
    if (const std::string* rel_type = json_string_member(relation, "rel_type")) {
        if (*rel_type == "m.replace") {
            const std::string* target = non_empty(json_string_member(relation, "event_id"));
            const json::Value* replacement = json_member(content, "m.new_content");
            std::optional<std::string> body =
                replacement ? content_body_text(*replacement) : std::nullopt;
            // An edit without a target or a readable new body is dropped whole, not stored as a
            // message of its own.
            if (!target || !body) return std::nullopt;
            return TimelineChange{TimelineChange::Edit{*target, std::move(*body), f.ts, *f.sender}};
        }
        // Threads and relations of other programs are shown as plain messages.
    } else if (const std::string* replied =
                   json_string_member(json_member(relation, "m.in_reply_to"), "event_id")) {
        row.reply_to = *replied;
    }

    // This comes before the steps below: the reply fallback is cut from the body already in the
    // row, and the program's own keys must be able to override the kind.
    if (!message_type_fields(content, row)) return std::nullopt;
    if (!row.reply_to.empty()) row.body = strip_reply_fallback(row.body);
    row.mention = mentions_include(json_member(content, "m.mentions"), room.own_user_id);
    read_own_keys(content, row);
    return finished(std::move(row), room);
}

}  // namespace

std::optional<TimelineChange> convert_event(const json::Value& event, const TimelineRoom& room) {
    const std::optional<EventFrame> frame = read_frame(event);
    if (!frame) return std::nullopt;
    const EventFrame& f = *frame;

    // Reactions and redactions change other messages, so they are handled before a row is begun.
    if (*f.type == "m.reaction") return reaction(f, room);
    if (*f.type == "m.room.redaction") return redaction(f, event);

    MessageRow row;
    row.event_id = *f.event_id;
    row.room_id = room.room_id;
    row.sender = *f.sender;
    row.ts = f.ts;
    if (*f.type == "m.room.encrypted") {
        // Kept as a placeholder, so the user sees that something was said
        // that this client cannot read.
        row.kind = "undecryptable";
        return finished(std::move(row), room);
    }
    if (*f.type != "m.room.message") return std::nullopt;
    // Redaction strips the content, "msgtype" included, so reading it as a message would find no
    // type and lose the event. The row is therefore made here, marked deleted and with an empty
    // body.
    if (f.redacted) {
        row.kind = "text";
        row.deleted = true;
        return finished(std::move(row), room);
    }
    return message(f, room, std::move(row));
}

}  // namespace vrk::chat
