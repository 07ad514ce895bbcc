// The progress record of a mailbox synchronisation: what the folder
// synchronisation reports after each step and what "sync-progress" carries.
// The throttling of "mail-updated" is the reporter's (sync_progress_reporter.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vrk::json {
class Writer;
}

namespace vrk::events {

// Declared in the order a run goes through them; the reporter announces pending
// letters at once from `Analyzing` on.
enum class SyncPhase { Connecting, Fetching, Analyzing, Done };

std::string_view phase_text(SyncPhase phase);

struct SyncProgress {
    std::string account_id;
    SyncPhase phase = SyncPhase::Connecting;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t stored_now = 0;  // letters newly stored since the previous report
    bool operator==(const SyncProgress&) const = default;
};

// Keys "accountId", "phase" (as its text), "done", "total", "storedNow".
void write_json(json::Writer& w, const SyncProgress& p);

// What a synchronisation reports progress to, and asks whether a newer
// synchronisation of the same mailbox is waiting. Both are called from the
// run's own task, one call at a time.
using SyncProgressSink = std::function<void(const SyncProgress&)>;
using SyncStopCheck = std::function<bool()>;

}  // namespace vrk::events
