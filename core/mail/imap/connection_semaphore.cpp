/*
 * Limits parallel sessions by handing out one shared semaphore for each pair of host and login.
 * The first request creates it with a size chosen from the host, and later requests get the same
 * object.
 */
#include "core/mail/imap/connection_semaphore.hpp"

#include <map>
#include <mutex>
#include <string>

#include "core/text/unicode.hpp"

namespace vrk::mail {

bool is_google_host(std::string_view host) {
    return host.find("gmail") != std::string_view::npos || host.find("google") != std::string_view::npos;
}

std::size_t connection_permits_for(std::string_view host) { return is_google_host(host) ? 3 : 8; }

std::shared_ptr<ConnectionSemaphore> connection_semaphore(std::string_view host, std::string_view login) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::shared_ptr<ConnectionSemaphore>, std::less<>> registry;
    std::string key(host);
    key += '|';
    key += text::to_lower(login);
    // Held over both lookup and insertion, so two threads asking for a new identity cannot create
    // separate semaphores.
    std::lock_guard lock(registry_mutex);
    auto found = registry.find(key);
    if (found != registry.end()) return found->second;
    auto semaphore = std::make_shared<ConnectionSemaphore>(connection_permits_for(host));
    registry.emplace(std::move(key), semaphore);
    return semaphore;
}

}  // namespace vrk::mail
