#include "core/sync/sync_services.hpp"

#include <chrono>

namespace vrk::sync {

std::int64_t SyncServices::now() const {
    if (utc_now) return utc_now();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vrk::sync
