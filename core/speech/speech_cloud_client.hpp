// The client of the cloud speech service: the user's key, cleaned of the way
// people paste it, and an HTTP client with the service's time limits. The
// synthesis requests themselves and where the key is kept belong elsewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/net/http_client.hpp"

namespace vrk::speech {

class SpeechCloudClient {
public:
    // The key trimmed, any run of "Api-Key" at its start removed (the service's
    // console shows the key behind that word), trimmed again; it may end up
    // empty. The client connects within 15 s and gives up on a request after
    // 60 s without a byte.
    static Result<SpeechCloudClient> create(std::string_view key,
                                            std::shared_ptr<time::WaitClock> clock = time::steady_clock());

    const std::string& api_key() const { return api_key_; }
    net::HttpClient& http() const { return *http_; }

private:
    SpeechCloudClient(std::string api_key, std::shared_ptr<net::HttpClient> http)
        : api_key_(std::move(api_key)), http_(std::move(http)) {}

    std::string api_key_;
    std::shared_ptr<net::HttpClient> http_;
};

}  // namespace vrk::speech
