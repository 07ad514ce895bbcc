// A later synchronisation of a mailbox whose run failed: at most one waiting
// per mailbox, sooner while the failure is young. When it fires it starts a
// background synchronisation, unless the mailbox was removed meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/shell/app_handle.hpp"

namespace vrk::accounts {

// 30 s while the mailbox has been failing for under a minute, 60 s under five
// minutes, 120 s after that.
std::chrono::seconds sync_retry_delay(std::int64_t failing_for_seconds);

// Does nothing when a retry of the mailbox is already waiting. The wait is the
// registered services' (account_sync_services.hpp).
void schedule_sync_retry(const shell::AppHandle& app, std::string account_id, std::int64_t failing_for_seconds);

}  // namespace vrk::accounts
