/*
 * Keeps one downloaded update, with put and take under the same mutex.
 */
#include "app/shell/pending_update.hpp"

#include <utility>

namespace vrk::shell {

void PendingUpdate::put(DownloadedUpdate update) {
    std::lock_guard lock(mu_);
    update_ = std::move(update);
}

std::optional<DownloadedUpdate> PendingUpdate::take() {
    std::lock_guard lock(mu_);
    // A plain move would leave the optional engaged, and a second take would return an emptied
    // update.
    return std::exchange(update_, std::nullopt);
}

PendingUpdate& pending_update() {
    static PendingUpdate slot;
    return slot;
}

}  // namespace vrk::shell
