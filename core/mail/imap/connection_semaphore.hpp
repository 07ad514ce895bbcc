// How many IMAP sessions one mailbox identity (host and login) may hold at
// once across the whole process: the places of each identity (fair, as
// core/tasks gives them) and the process-wide registry. Opening sessions is
// connect.hpp's.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/tasks/task_permits.hpp"

namespace vrk::mail {

// One place of a mailbox identity's sessions, and the places themselves.
using ConnectionPermit = tasks::TaskPermit;
using ConnectionSemaphore = tasks::TaskPermits;

// Permits of a new identity: 3 when the host contains "gmail" or "google"
// (Google's own limit is low and shared with the user's other programs), else 8.
std::size_t connection_permits_for(std::string_view host);

// Whether the host is one of Google's mail servers, which allow fewer
// simultaneous connections than others.
bool is_google_host(std::string_view host);

// The process-wide semaphore of (host, login): the host as given, the login in
// lower case. Created on first use and kept for the life of the process.
std::shared_ptr<ConnectionSemaphore> connection_semaphore(std::string_view host, std::string_view login);

}  // namespace vrk::mail
