/*
 * Writes the closing report of a proposal run as one JSON object; "running" has no member behind
 * it and is a fixed false.
 */
#include "app/records/proposal_run_end.hpp"

#include "core/json/writer.hpp"

namespace vrk::records {

void write_json(json::Writer& w, const ProposalRunEnd& end) {
    w.begin_object()
        .field("running", false)
        .field("checked", end.checked)
        .field("added", end.added)
        .field("more", end.more)
        .field("error", end.error)
        .end_object();
}

}  // namespace vrk::records
