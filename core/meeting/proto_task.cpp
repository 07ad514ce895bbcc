/*
 * Reads a task's members, of which who and due may be missing.
 */
#include "core/meeting/proto_task.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::meeting {

void ProtoTask::read(json::RecordReader& r) { r.defaulted("who", who).required("what", what).defaulted("due", due); }

}  // namespace vrk::meeting
