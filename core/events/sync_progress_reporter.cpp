// The throttled announcement of stored letters during a synchronisation run.
#include "core/events/sync_progress_reporter.hpp"

#include <atomic>
#include <memory>

#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::events {
namespace {

// Compared with `>`, so a gap of 2999 ms still waits and 3000 ms passes.
constexpr std::int64_t kAnnouncementGapMs = 2999;

struct ReporterState {
    EventSink* sink;
    SyncReporterHooks hooks;
    std::atomic<std::uint64_t> pending{0};
    std::atomic<std::int64_t> last{0};
};

// Letters add up in `pending` until an announcement is due: reports of 4 and then 3 inside the gap
// lead to one "mail-updated" carrying 7. The order is "mail-updated", then the hook, then this
// report's own "sync-progress".
void report(ReporterState& s, const SyncProgress& r) {
    if (r.stored_now > 0) s.pending.fetch_add(r.stored_now);
    const std::int64_t now = s.hooks.now_ms ? s.hooks.now_ms() : time::unix_ms_now();
    const std::uint64_t p = s.pending.load();
    if (p != 0) {
        const bool phase_ends = r.phase == SyncPhase::Analyzing || r.phase == SyncPhase::Done;
        if (now - s.last.load() > kAnnouncementGapMs || phase_ends) {
            // Exactly p, so letters counted by reports arriving meanwhile stay pending.
            s.pending.fetch_sub(p);
            // Set before the event is raised, so an announcement whose emit fails still starts a
            // new gap and its letters are not announced again.
            s.last.store(now);
            (void)emit_i64_event(*s.sink, names::kMailUpdated, p);
            if (s.hooks.after_announcement) s.hooks.after_announcement();
        }
    }
    (void)emit_sync_progress(*s.sink, r);
}

}  // namespace

SyncProgressSink sync_progress_reporter(EventSink& sink, SyncReporterHooks hooks) {
    // Shared because `std::function` needs a copyable callable and atomics can't be copied; copies
    // of the reporter thus share one count and one gap.
    auto state = std::make_shared<ReporterState>();
    state->sink = &sink;
    state->hooks = std::move(hooks);
    return [state](const SyncProgress& r) { report(*state, r); };
}

}  // namespace vrk::events
