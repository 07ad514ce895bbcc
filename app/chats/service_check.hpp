// Trying an organisation service address before the user saves it: which chat
// server answered and how long the answer took. Saving the address and
// reconnecting after it are the chat service commands'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "chat/auth/service_endpoint.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::chats {

struct ServiceCheck {
    std::string server_name;
    std::string homeserver;
    bool dev = false;
    std::uint64_t ms = 0;
};

// {"serverName", "homeserver", "dev", "ms"}, in this order.
void write_json(json::Writer& w, const ServiceCheck& check);

// Nothing when the address (trimmed, without trailing "/") begins with
// "https://" or "http://"; else the chat error the user reads.
std::optional<CoreError> service_address_fault(std::string_view address);

// The service's answer for no mailbox, timed on `now`. `endpoint_of` makes
// the client of the address (its own, not a connected mailbox's).
boost::asio::awaitable<Result<ServiceCheck>> check_service(
    std::string address, std::function<chat::ServiceEndpoint(std::string_view)> endpoint_of,
    std::function<std::chrono::steady_clock::time_point()> now);

}  // namespace vrk::chats
