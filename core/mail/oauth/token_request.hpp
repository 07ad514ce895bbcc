// The call to a mail provider's OAuth token endpoint: the code exchange of the
// sign-in and the refresh before IMAP and SMTP logins. One POST of a form,
// one JSON answer; what is done with the tokens is the caller's business.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::mail {

// The token endpoint's answer as read here; other members are ignored.
struct TokenAnswer {
    static constexpr std::string_view kDecodingName = "TokenAnswer";
    std::string access_token;
    std::optional<std::int64_t> expires_in;
    std::optional<std::string> refresh_token;
    void read(json::RecordReader& r);
};

// The tokens a request gave; the expiry one hour ahead when the answer named none.
struct TokenGrant {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::int64_t expires_at = 0;  // Unix seconds
    bool operator==(const TokenGrant&) const = default;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct TokenEndpointAccess {
    // Every IMAP and SMTP login of a token mailbox waits for the refresh, so a
    // stalled endpoint must not hold them for ever.
    std::chrono::milliseconds limit{30'000};
    // Test-only: http:// to a loopback host is accepted. The program never sets it.
    bool allow_loopback_http = false;
};

// Blocking: run it off the asynchronous workers. Failures: the network kind
// with the HTTP client's text (no answer, the limit passed, an answer that is
// no token answer); the authorisation kind "обмен кода: <body>" for a status
// outside 200–299. The fields never reach a log.
Result<TokenGrant> oauth_token_request(const std::string& endpoint, const FormFields& fields,
                                       const TokenEndpointAccess& access = {});

// The fields as "application/x-www-form-urlencoded", in the given order.
std::string form_encode(const FormFields& fields);

}  // namespace vrk::mail
