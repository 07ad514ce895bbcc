// The slot of the downloaded update: filled by the update installation when a
// package has been downloaded and verified, emptied by the restart command,
// which installs it. One process-wide slot behind a mutex; empty at start.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vrk::shell {

// What the installer needs of a downloaded update.
struct DownloadedUpdate {
    std::string version;
    std::vector<std::uint8_t> package;
};

class PendingUpdate {
public:
    // Replaces whatever was pending.
    void put(DownloadedUpdate update);
    // Moves the content out, leaving the slot empty.
    std::optional<DownloadedUpdate> take();

private:
    std::mutex mu_;
    std::optional<DownloadedUpdate> update_;
};

PendingUpdate& pending_update();

}  // namespace vrk::shell
