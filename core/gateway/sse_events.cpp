#include "core/gateway/sse_events.hpp"

#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {
namespace {

// How many bytes a UTF-8 lead byte announces; 0 for a byte that cannot lead.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of an unfinished character at the end of the bytes: a lead byte
// among the last three, followed only by continuation bytes, fewer than it announces.
std::size_t unfinished_tail(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t needed = sequence_length(c);
        return needed > back ? back : 0;
    }
    return 0;
}

std::optional<SseEvent> read_block(std::string_view block) {
    SseEvent event;
    bool has_data = false;
    while (!block.empty()) {
        const auto end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("event:")) {
            event.event = std::string(text::trim(line.substr(6)));
        } else if (line.starts_with("data:")) {
            if (has_data) event.data += '\n';
            event.data += text::trim_start(line.substr(5));
            has_data = true;
        }
    }
    if (!has_data) return std::nullopt;
    return event;
}

}  // namespace

std::vector<SseEvent> sse_events(SseReader& reader, std::string_view piece) {
    std::vector<SseEvent> events;
    if (reader.overflowed) return events;

    std::string bytes = std::move(reader.utf8_tail);
    bytes.append(piece);
    const std::size_t tail = unfinished_tail(bytes);
    reader.utf8_tail = bytes.substr(bytes.size() - tail);
    bytes.resize(bytes.size() - tail);

    std::string decoded = reader.held_cr ? "\r" : "";
    decoded += text::repair_utf8(bytes);
    reader.held_cr = decoded.ends_with('\r');
    if (reader.held_cr) decoded.pop_back();
    const std::size_t known = reader.pending.size();
    reader.pending += text::replace_all(decoded, "\r\n", "\n");

    // What was pending held no "\n\n"; only its last byte can begin one now.
    std::size_t start = 0;
    for (std::size_t from = known > 0 ? known - 1 : 0;; from = start) {
        const auto end = reader.pending.find("\n\n", from);
        if (end == std::string::npos) break;
        if (auto event = read_block(std::string_view(reader.pending).substr(start, end - start)))
            events.push_back(std::move(*event));
        start = end + 2;
    }
    reader.pending.erase(0, start);
    if (reader.pending.size() > kMaxPendingEvent) {
        reader.overflowed = true;
        reader.pending.clear();
        reader.pending.shrink_to_fit();
    }
    return events;
}

}  // namespace vrk::gateway
