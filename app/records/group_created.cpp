/*
 * Writes the record as one JSON object, with its members under camel-case keys.
 */
#include "app/records/group_created.hpp"

#include "core/json/writer.hpp"

namespace vrk::records {

void write_json(json::Writer& w, const GroupCreated& g) {
    w.begin_object().field("accountId", g.account_id).field("roomId", g.room_id).field("missing", g.missing).end_object();
}

}  // namespace vrk::records
