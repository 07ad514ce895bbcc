// The Russian hints a user sees when a model provider refuses a request: what
// the refused answer suggests (most often that the address leads to a web
// site, not an API), and which of the common account problems a failure text
// names. Pure functions; the gateways and the alerts put the hints in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::gateway {

// A web page in the answer gives advice by status; any other body gives its
// first 300 characters; an empty body nothing.
std::string describe_gateway_error(std::uint16_t status, std::string_view body);

struct BillingHint {
    std::string kind;  // "payment", "limit" or "auth"
    std::string text;

    bool operator==(const BillingHint&) const = default;
};

// Payment before rate limit before key, by fragments in any letter case.
std::optional<BillingHint> classify_billing_error(std::string_view text);

}  // namespace vrk::gateway
