#include "app/records/meeting_protocol.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::records {

void MeetingProtocol::read(json::RecordReader& r) {
    // The model is asked for "outcome_note"; the back end writes "outcomeNote".
    // Both at once is a duplicate, not a choice.
    r.defaulted("summary", summary)
        .defaulted("decisions", decisions)
        .defaulted("tasks", tasks)
        .defaulted("questions", questions)
        .defaulted("outcome", outcome)
        .defaulted({"outcomeNote", "outcome_note"}, outcome_note)
        .defaulted("unanswered", unanswered)
        .defaulted("agenda", agenda);
}

}  // namespace vrk::records
