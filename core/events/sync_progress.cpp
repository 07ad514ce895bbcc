// Writing the synchronisation progress record.
#include "core/events/sync_progress.hpp"

#include "core/json/writer.hpp"

namespace vrk::events {

std::string_view phase_text(SyncPhase phase) {
    switch (phase) {
        case SyncPhase::Connecting: return "connecting";
        case SyncPhase::Fetching: return "fetching";
        case SyncPhase::Analyzing: return "analyzing";
        case SyncPhase::Done: return "done";
    }
    // Reached only by a value outside the four enumerators, such as a cast integer; without it the
    // function would run off its end, which is undefined behaviour.
    return "connecting";
}

// The phase goes out as text, so renumbering the enum doesn't change what listeners read.
void write_json(json::Writer& w, const SyncProgress& p) {
    w.begin_object();
    w.field("accountId", p.account_id);
    w.field("phase", phase_text(p.phase));
    w.field("done", p.done);
    w.field("total", p.total);
    w.field("storedNow", p.stored_now);
    w.end_object();
}

}  // namespace vrk::events
