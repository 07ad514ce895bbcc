// Where a task came from, in a form that means the same on every device of the
// user: the mailbox address and the source's own references, never local row
// ids. The member "origin" of a synchronised task and of a trashed task's snapshot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::proposals {

struct TaskOrigin {
    static constexpr std::string_view kDecodingName = "TaskOrigin";

    std::string mailbox;  // address of the mailbox the source belongs to
    std::string ref;      // the source item; for a letter its Message-ID
    std::string msg;      // the message within the source
    std::string title;    // title of the source (a meeting's title)
    std::string quote;    // the source text the task was made from

    // Reads the value of "origin": null is no origin; an object or an array of
    // up to five strings is an origin, even with every member empty.
    static Result<std::optional<TaskOrigin>> deserialize(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const TaskOrigin&) const = default;
};

// All five keys in declared order, empty texts included.
void write_json(json::Writer& w, const TaskOrigin& origin);

// Writes the member "origin" into a task object being written: null for none.
void task_origin_to_json(json::Writer& w, const std::optional<TaskOrigin>& origin);

}  // namespace vrk::proposals
