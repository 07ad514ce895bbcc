// AskResult: what one complete language-model request produced, as the gateway
// returns it and the model commands answer it unchanged. Only written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/msg.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::gateway {

struct AskResult {
    std::string text;
    std::string model;  // as the provider's answer names it, else the configured one
    std::uint64_t latency_ms = 0;
    std::vector<Msg> sent;  // the conversation as sent, in order
    bool masked = false;    // the answering gateway's `masked` setting

    bool operator==(const AskResult&) const = default;
};

void write_json(json::Writer& w, const AskResult& result);

// Whole milliseconds of a request's duration, truncated. A wall clock set back
// during the request gives a negative span, which counts as 0.
std::uint64_t latency_ms(std::chrono::nanoseconds elapsed);

}  // namespace vrk::gateway
