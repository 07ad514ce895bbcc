// AnalyzeResult: the acknowledgement that the re-analysis of recent letters has
// started. The commands answer before anything is counted; progress and
// results come later through the analysis's own events. Only written.
#pragma once

#include <cstdint>

namespace vrk::json {
class Writer;
}

namespace vrk::records {

struct AnalyzeResult {
    std::uint64_t added = 0;
    std::uint64_t checked = 0;
    std::uint64_t more = 0;
    bool running = true;

    bool operator==(const AnalyzeResult&) const = default;
};

void write_json(json::Writer& w, const AnalyzeResult& result);

}  // namespace vrk::records
