/*
 * Reads the current time, preferring a supplied utc_now over the system clock.
 */
#include "core/sync/sync_services.hpp"

#include "core/time/unix_time.hpp"

namespace vrk::sync {

std::int64_t SyncServices::now() const {
    if (utc_now) return utc_now();
    return time::unix_seconds_now();
}

}  // namespace vrk::sync
