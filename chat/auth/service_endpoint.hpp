// The address of an organisation's service server together with the HTTP
// client that reaches it. Building one never fails and never touches the
// network; what is sent through it, and how answers read, is service_request.hpp.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/net/http_client.hpp"

namespace vrk::chat {

// A whole service request, from sending until the answer is read, unless the
// request sets its own limit.
inline constexpr std::chrono::seconds kServiceRequestLimit{20};
// Proving a mailbox makes the server sign in to the mailbox's own mail server
// first, which takes longer than any other request.
inline constexpr std::chrono::seconds kBoxProofLimit{60};
// Redirects followed within one request; only to https, and the bearer token
// never goes on to another scheme, host or port (the HTTP client's rule).
inline constexpr long kServiceRedirects = 10;

class ServiceEndpoint {
public:
    // `address` as configured or discovered: white space around it and every
    // trailing "/" are removed, so paths join with exactly one "/". A proxy
    // the environment names is used.
    explicit ServiceEndpoint(std::string_view address);
    // The same with the client's options given (a test's clock, a proxy);
    // redirects are always the service's own.
    ServiceEndpoint(std::string_view address, net::HttpOptions options);

    const std::string& base() const { return base_; }
    // base + "/v1/" + path, joined as text: nothing is escaped or normalised.
    std::string url(std::string_view path) const;
    // Shared by every copy, so copies share its connection pool.
    net::HttpClient& client() const { return *client_; }

private:
    std::string base_;
    std::shared_ptr<net::HttpClient> client_;
};

// The form a service address is used in: white space around it and every
// trailing "/" removed, nothing else changed.
std::string service_base_of(std::string_view address);
// The same, lower-cased, for telling whether two addresses name one server.
std::string normalize_service_url(std::string_view address);

// The chat side calls the same thing the client of the service base.
using ServiceClient = ServiceEndpoint;

}  // namespace vrk::chat
