// Fetching an offered release in the background: one run at a time, the
// archive downloaded whole into memory with progress events, its signature
// checked before anything is kept, and the verified archive left pending for
// the restart, which installs it. A missing archive gets one more look at the
// server. The front end follows through "app-update-found" and "app-update".
#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/shell/pending_update.hpp"
#include "app/updater/release_manifest.hpp"
#include "app/updater/update_channel.hpp"
#include "core/events/event_sink.hpp"
#include "core/json/writer.hpp"

namespace vrk::updater {

// The release a check found and nobody has downloaded yet, and the gate that
// lets one download run at a time. Each has its own lock, held only to copy
// or replace; never across a check, a download or an event.
class UpdateSlots {
public:
    std::optional<OfferedRelease> offered() const;
    void offer(std::optional<OfferedRelease> release);

    // Takes the one permit without waiting; false when a run holds it.
    bool try_enter() { return !busy_.exchange(true); }
    void leave() { busy_.store(false); }

private:
    mutable std::mutex mu_;
    std::optional<OfferedRelease> offered_;
    std::atomic<bool> busy_{false};
};

// The process's slots.
UpdateSlots& update_slots();

// The payload of "app-update": phase "download", "install", "ready" or
// "error"; the bytes so far and expected; the user's message in "error".
struct AppUpdateEvent {
    std::string phase;
    std::uint64_t got = 0;
    std::uint64_t total = 0;
    std::string error;
};
void write_json(json::Writer& w, const AppUpdateEvent& event);

// What one run works with. `updater` is the configured updater or why there
// is none (a check then fails with that text).
struct UpdateRun {
    Result<Updater> updater;
    std::string running;          // the running version
    std::string executable_name;  // the archive member that is the program
    events::EventSink& sink;
    UpdateSlots& slots;
    shell::PendingUpdate& pending;
};

// One run, from the check to the pending archive. Fails with the user's
// message, which the "error" event carries too.
boost::asio::awaitable<Status> download_update(UpdateRun run);

// The user's message for the failure of a download from its text; `version`
// is the release that failed.
std::string download_failure_message(std::string_view error, std::string_view version);

}  // namespace vrk::updater
