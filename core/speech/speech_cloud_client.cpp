/*
 * Builds the speech service client from a pasted key, which is cleaned first, and an HTTP client
 * given the connect and idle limits.
 */
#include "core/speech/speech_cloud_client.hpp"

#include <chrono>

#include "core/text/unicode.hpp"

namespace vrk::speech {

namespace {

constexpr std::string_view kKeyWord = "Api-Key";
constexpr std::chrono::seconds kConnectLimit{15};
constexpr std::chrono::seconds kRequestLimit{60};

// The first trim lets the prefix test see the word, the second drops the space after it: " Api-Key
// abc " becomes "abc". Case matters.
std::string cleaned_key(std::string_view key) {
    key = text::trim(key);
    while (key.starts_with(kKeyWord)) key.remove_prefix(kKeyWord.size());
    return std::string(text::trim(key));
}

}  // namespace

Result<SpeechCloudClient> SpeechCloudClient::create(std::string_view key, std::shared_ptr<time::WaitClock> clock) {
    net::HttpOptions options;
    options.connect_limit = kConnectLimit;
    options.idle_limit = kRequestLimit;
    options.clock = std::move(clock);
    return SpeechCloudClient(cleaned_key(key), std::make_shared<net::HttpClient>(std::move(options)));
}

}  // namespace vrk::speech
