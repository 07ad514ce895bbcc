// Fuzzes the iCalendar reader: any bytes as a calendar text. It never fails;
// every event it gives has a UID, a start and a method, and its stored JSON
// form must read back and be written again unchanged (events are kept as that
// text, so one that does not read back is a meeting lost).
#include <string>
#include <string_view>

#include "core/calendar/ics/ics_reader.hpp"
#include "fuzz/fuzz_target.hpp"

namespace vrk::fuzz {

Finding ics_reader(std::string_view bytes) {
    const std::vector<calendar::Event> events = calendar::parse_ics(bytes);
    for (const calendar::Event& event : events) {
        if (event.uid.empty()) return "an event without a UID";
        if (event.start <= 0) return "an event without a start";
        if (event.method.empty()) return "an event without a method";
        const std::string stored = event.to_json();
        auto read_back = calendar::Event::from_json(stored);
        if (!read_back) return "the stored event is unreadable: " + read_back.error().detail();
        if (read_back->to_json() != stored) return "the stored event changes when read and written again";
    }
    return std::nullopt;
}

}  // namespace vrk::fuzz
