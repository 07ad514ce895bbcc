// ProposalRunEnd: what the page hears when a proposal run ends: the letters
// checked and proposals added over all its passes, the candidates left by the
// last good pass and the last failure's text. Only written.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::json {
class Writer;
}

namespace vrk::records {

struct ProposalRunEnd {
    std::uint64_t checked = 0;
    std::uint64_t added = 0;
    std::uint64_t more = 0;
    std::string error;  // empty when no pass failed

    bool operator==(const ProposalRunEnd&) const = default;
};

// {"running": false, "checked", "added", "more", "error"}, in this order.
void write_json(json::Writer& w, const ProposalRunEnd& end);

}  // namespace vrk::records
