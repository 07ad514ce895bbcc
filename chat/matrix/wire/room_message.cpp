// Reading message contents leniently: a member of the wrong type reads as
// absent, as other clients send what they like.
#include "chat/matrix/wire/room_message.hpp"

#include "chat/matrix/wire/json_members.hpp"

#include <cstdint>

namespace vrk::chat::matrix {
namespace {

// A count or a length: an integer of at least 0, however the JSON holds it.
std::optional<std::int64_t> non_negative(const json::Value* value) {
    // Null is accepted so that a lookup's result can be passed straight in. A number held as
    // floating point, such as 3.0, is refused.
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        // A larger value would turn negative in the cast below: 9223372036854775807 passes,
        // 9223372036854775808 reads as absent.
        if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    const auto n = value->get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return n;
}

}  // namespace

bool RoomMessage::is_file() const {
    return msgtype == "m.file" || msgtype == "m.image" || msgtype == "m.video" || msgtype == "m.audio";
}

// Only "msgtype" is required; each other member that is missing or of the wrong type leaves its
// field at the default.
std::optional<RoomMessage> RoomMessage::from_content(const json::Value& content) {
    const json::Value* msgtype = member_of(content, "msgtype");
    if (!msgtype || !msgtype->is_string()) return std::nullopt;
    RoomMessage message;
    message.msgtype = *msgtype;
    message.body = text_member(content, "body");
    if (const auto* name = member_of(content, "filename"); name && name->is_string()) message.filename = *name;
    // "info" need not be checked for its type, as lookups in a non-object find nothing.
    if (const json::Value* info = member_of(content, "info")) {
        message.mimetype = text_member(*info, "mimetype");
        // Size 0 covers absent, negative and truly zero alike, while duration_ms stays empty
        // unless a valid number was given.
        message.size = static_cast<std::uint64_t>(non_negative(member_of(*info, "size")).value_or(0));
        message.duration_ms = non_negative(member_of(*info, "duration"));
    }
    // Depends on msgtype being set above. A text message with a "url" gets no source, and a file
    // message can still end up without one.
    if (message.is_file()) message.source = MediaSource::of_content(content);
    if (const json::Value* relation = member_of(content, "m.relates_to")) {
        if (const json::Value* reply = member_of(*relation, "m.in_reply_to"))
            message.reply_to = text_member(*reply, "event_id");
        // These are filled for whatever relation is present. A plain reply holds only
        // "m.in_reply_to", so it sets reply_to and leaves both of these empty.
        message.rel_type = text_member(*relation, "rel_type");
        message.related_event_id = text_member(*relation, "event_id");
        // An "m.replace" that names no event is not treated as an edit: replaces stays empty and
        // new_content null, though rel_type is kept.
        if (message.rel_type == "m.replace" && !message.related_event_id.empty()) {
            message.replaces = message.related_event_id;
            // An edit without a usable "m.new_content" still sets replaces, so readers must expect
            // a null new_content beside it.
            if (const auto* replacement = member_of(content, "m.new_content"); replacement && replacement->is_object())
                message.new_content = *replacement;
        }
    }
    if (const json::Value* mentions = member_of(content, "m.mentions")) {
        if (const auto* ids = member_of(*mentions, "user_ids"); ids && ids->is_array())
            for (const auto& id : *ids)
                if (id.is_string()) message.mentioned_user_ids.push_back(id);
        if (const auto* room = member_of(*mentions, "room"); room && room->is_boolean()) message.mentions_room = *room;
    }
    return message;
}

std::optional<Annotation> Annotation::from_content(const json::Value& content) {
    const json::Value* relation = member_of(content, "m.relates_to");
    if (!relation || text_member(*relation, "rel_type") != "m.annotation") return std::nullopt;
    Annotation annotation{text_member(*relation, "event_id"), text_member(*relation, "key")};
    // text_member gives empty text for a missing or wrongly typed member, so this one check covers
    // those cases too. A relation with event "$e" and key "+" is read as that pair; without the
    // key the result is none.
    if (annotation.event_id.empty() || annotation.key.empty()) return std::nullopt;
    return annotation;
}

}  // namespace vrk::chat::matrix
