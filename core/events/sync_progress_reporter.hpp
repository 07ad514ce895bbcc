// The progress sink of one synchronisation run: raises "sync-progress" for
// every report and announces newly stored letters with "mail-updated" at most
// once per 3 s, or at once when the run reaches its analysing or final phase.
#pragma once

#include <cstdint>
#include <functional>

#include "core/events/event_sink.hpp"
#include "core/events/sync_progress.hpp"

namespace vrk::events {

struct SyncReporterHooks {
    // Called after each "mail-updated" the reporter raises; the shell asks for
    // the automatic proposal search here (which has a throttle of its own).
    std::function<void()> after_announcement;
    // Milliseconds since the Unix epoch; the system clock when empty.
    std::function<std::int64_t()> now_ms;
};

// A new reporter with nothing pending and no announcement yet, so the first
// report that brings stored letters announces them at once. The sink must
// outlive every copy of the returned callable.
SyncProgressSink sync_progress_reporter(EventSink& sink, SyncReporterHooks hooks = {});

}  // namespace vrk::events
