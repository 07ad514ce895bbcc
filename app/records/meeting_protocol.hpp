// MeetingProtocol: the minutes of a meeting as the front end hands them back
// for refinement or rendering (the `protocol` argument of meeting_refine and
// meeting_protocol_text). Only read here. Its name in decoding errors is "Protocol".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/meeting/agenda.hpp"
#include "core/meeting/proto_task.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::records {

// Every key may be left out, so {} is the empty protocol.
struct MeetingProtocol {
    static constexpr std::string_view kDecodingName = "Protocol";

    std::string summary;
    std::vector<std::string> decisions;
    std::vector<meeting::ProtoTask> tasks;
    std::vector<std::string> questions;
    std::string outcome;  // "agreed", "partial", "none" or empty
    std::string outcome_note;
    std::vector<std::string> unanswered;
    std::vector<meeting::AgendaResult> agenda;

    void read(json::RecordReader& r);
    bool operator==(const MeetingProtocol&) const = default;
};

}  // namespace vrk::records
