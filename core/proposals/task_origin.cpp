/*
 * Converts a task's origin between the record and its JSON form, an object of five texts.
 */
#include "core/proposals/task_origin.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::proposals {

// These names must stay equal to those write_json puts out, or an origin written on one device
// would lose texts when read on another.
void TaskOrigin::read(json::RecordReader& r) {
    r.defaulted("mailbox", mailbox)
        .defaulted("ref", ref)
        .defaulted("msg", msg)
        .defaulted("title", title)
        .defaulted("quote", quote);
}

Result<std::optional<TaskOrigin>> TaskOrigin::deserialize(std::string_view text) {
    return json::read_json<std::optional<TaskOrigin>>(text);
}

void write_json(json::Writer& w, const TaskOrigin& origin) {
    w.begin_object()
        .field("mailbox", origin.mailbox)
        .field("ref", origin.ref)
        .field("msg", origin.msg)
        .field("title", origin.title)
        .field("quote", origin.quote)
        .end_object();
}

// Adds a member rather than a whole value, so the task's object must already be open.
void task_origin_to_json(json::Writer& w, const std::optional<TaskOrigin>& origin) { w.field("origin", origin); }

}  // namespace vrk::proposals
