// Reading a sync answer. A room or event that cannot be read is left out
// rather than failing the whole answer, whose next batch token would then be
// lost and the same answer asked for again and again.
#include "chat/matrix/wire/sync_response.hpp"

#include "chat/client/event_json.hpp"

namespace vrk::chat::matrix {
namespace {

// Turns a sync answer into updates for joined, invited and left rooms, and reads typing and
// receipts out of ephemeral events. SyncResponse::from_json insists only on "next_batch"; rooms_of
// then walks one section at a time and hands each room to a lambda that fills its update. Account
// data and ephemeral events stay raw JSON there, and typing_user_ids and receipts_of each take one
// such event, giving an empty list for an event of another type.
const json::Value* events_in(const json::Value& object, const char* key) {
    const json::Value* holder = json_member(object, key);
    return holder ? json_member(*holder, "events") : nullptr;
}

// Keeps whole objects that have a "type" member of whatever kind. Null reads as an empty list, so
// the result of events_in can be passed in unchecked.
std::vector<json::Value> raw_objects(const json::Value* array) {
    std::vector<json::Value> out;
    if (!array || !array->is_array()) return out;
    for (const auto& item : *array)
        if (item.is_object() && item.contains("type")) out.push_back(item);
    return out;
}

Timeline timeline_of(const json::Value& room) {
    Timeline timeline;
    const json::Value* holder = json_member(room, "timeline");
    if (!holder) return timeline;
    timeline.events = events_of(json_member(*holder, "events"));
    // When the server sets "limited" it has left out earlier events, and "prev_batch" is the token
    // from which they can be fetched.
    if (const auto* limited = json_member(*holder, "limited"); limited && limited->is_boolean()) timeline.limited = *limited;
    if (const auto* prev = json_member(*holder, "prev_batch"); prev && prev->is_string()) timeline.prev_batch = *prev;
    return timeline;
}

}  // namespace

RoomSummary summary_of(const json::Value& room) {
    RoomSummary summary;
    const json::Value* holder = json_member(room, "summary");
    if (!holder) return summary;
    if (const auto* heroes = json_member(*holder, "m.heroes"); heroes && heroes->is_array()) {
        // The list is created before it is filled, so an empty "m.heroes" from the server stays
        // distinct from one that was not sent.
        summary.heroes.emplace();
        for (const auto& hero : *heroes)
            if (hero.is_string()) summary.heroes->push_back(hero);
    }
    // A missing or non-integer count leaves the field at its default, as does the one below.
    if (const auto* n = json_member(*holder, "m.joined_member_count"); n && n->is_number_integer())
        summary.joined_members = n->get<std::int64_t>();
    if (const auto* n = json_member(*holder, "m.invited_member_count"); n && n->is_number_integer())
        summary.invited_members = n->get<std::int64_t>();
    return summary;
}

namespace {

// Calls `read` for each room object in one section of "rooms". A missing section means no calls,
// and a room that is no object is skipped without affecting its neighbours.
template <class Read>
void rooms_of(const json::Value* rooms, const char* key, Read read) {
    const json::Value* section = rooms ? json_member(*rooms, key) : nullptr;
    if (!section || !section->is_object()) return;
    for (const auto& [id, room] : section->items())
        if (room.is_object()) read(id, room);
}

}  // namespace

MxResult<SyncResponse> SyncResponse::from_json(const json::Value& value) {
    const json::Value* next = json_member(value, "next_batch");
    // This is the one member whose absence fails the answer: without the token there is no
    // position from which to ask for the next sync.
    if (!next || !next->is_string()) return MatrixError::bad_answer("в ответе синхронизации нет next_batch");
    SyncResponse response;
    response.next_batch = *next;
    response.account_data = raw_objects(events_in(value, "account_data"));
    const json::Value* rooms = json_member(value, "rooms");
    // The lambda runs before rooms_of returns, which is why it can capture the local response by
    // reference; it builds its own values from the room it is given.
    rooms_of(rooms, "join", [&](const std::string& id, const json::Value& room) {
        JoinedRoomUpdate update;
        update.timeline = timeline_of(room);
        update.state = events_of(events_in(room, "state"));
        update.ephemeral = raw_objects(events_in(room, "ephemeral"));
        update.account_data = raw_objects(events_in(room, "account_data"));
        update.summary = summary_of(room);
        response.joined.emplace(id, std::move(update));
    });
    rooms_of(rooms, "invite", [&](const std::string& id, const json::Value& room) {
        response.invited.emplace(id, InvitedRoomUpdate{events_of(events_in(room, "invite_state"))});
    });
    rooms_of(rooms, "leave", [&](const std::string& id, const json::Value& room) {
        // Only the timeline and state are taken for a left room, without the summary, ephemeral
        // events and account data read for a joined one.
        response.left.emplace(id, LeftRoomUpdate{timeline_of(room), events_of(events_in(room, "state"))});
    });
    return response;
}

std::vector<std::string> typing_user_ids(const json::Value& ephemeral) {
    std::vector<std::string> ids;
    const json::Value* type = json_member(ephemeral, "type");
    // A "type" that is not text simply compares unequal, so it needs no check of its own.
    if (!type || *type != "m.typing") return ids;
    const json::Value* content = json_member(ephemeral, "content");
    const json::Value* users = content ? json_member(*content, "user_ids") : nullptr;
    // An empty result can mean that nobody is typing or that the list was unreadable; callers
    // cannot tell these apart.
    if (!users || !users->is_array()) return ids;
    for (const auto& id : *users)
        if (id.is_string()) ids.push_back(id);
    return ids;
}

std::vector<Receipt> receipts_of(const json::Value& ephemeral) {
    std::vector<Receipt> receipts;
    const json::Value* type = json_member(ephemeral, "type");
    const json::Value* content = json_member(ephemeral, "content");
    if (!type || *type != "m.receipt" || !content || !content->is_object()) return receipts;
    // The content nests event id, receipt type and user id, and is flattened into one receipt per
    // user. {"$e": {"m.read": {"@a": {"ts": 5}, "@b": {}}}} gives two receipts for "$e", that of
    // "@a" with ts 5 and that of "@b" without a time. A non-object at the two outer levels loses
    // only its own branch.
    for (const auto& [event_id, by_type] : content->items()) {
        if (!by_type.is_object()) continue;
        for (const auto& [receipt_type, by_user] : by_type.items()) {
            if (!by_user.is_object()) continue;
            for (const auto& [user_id, receipt] : by_user.items()) {
                Receipt r{event_id, receipt_type, user_id, std::nullopt};
                if (const auto* ts = json_member(receipt, "ts"); ts && ts->is_number_integer()) r.ts = ts->get<std::int64_t>();
                receipts.push_back(std::move(r));
            }
        }
    }
    return receipts;
}

}  // namespace vrk::chat::matrix
