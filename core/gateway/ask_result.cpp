/*
 * Writes an answer as a JSON object and turns elapsed time into whole milliseconds.
 */
#include "core/gateway/ask_result.hpp"

#include "core/json/writer.hpp"

namespace vrk::gateway {

void write_json(json::Writer& w, const AskResult& r) {
    w.begin_object()
        .field("text", r.text)
        .field("model", r.model)
        .field("latencyMs", r.latency_ms)
        .field("sent", r.sent)
        .field("masked", r.masked)
        .end_object();
}

std::uint64_t latency_ms(std::chrono::nanoseconds elapsed) {
    // A negative count cast to unsigned would become a huge latency; 1,999,999 ns gives 1.
    if (elapsed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace vrk::gateway
