/*
 * Builds the cancellation by having event_to_ics write a request for a copy of the event, then
 * passing each line through cancelled_line, which swaps or trims the lines it recognises and
 * returns the others unchanged.
 */
#include "core/calendar/ics/cancel_ics.hpp"

#include "core/calendar/ics/request_ics.hpp"

namespace vrk::calendar {
namespace {

// Searched for as one run of text, so the order and case of both parameters must match for them to
// be cut.
constexpr std::string_view kAskedToAnswer = ";PARTSTAT=NEEDS-ACTION;RSVP=TRUE";

std::string cancelled_line(std::string_view line) {
    if (line == "METHOD:REQUEST") return "METHOD:CANCEL";
    if (line == "STATUS:CONFIRMED") return "STATUS:CANCELLED";
    if (line.starts_with("ATTENDEE;")) {
        if (const auto at = line.find(kAskedToAnswer); at != std::string_view::npos)
            return std::string(line.substr(0, at)) + std::string(line.substr(at + kAskedToAnswer.size()));
    }
    return std::string(line);
}

}  // namespace

std::string cancellation_ics(const Event& event, std::string_view organizer, std::string_view organizer_name,
                             std::int64_t now) {
    Event cancelled = event;
    // Raised before event_to_ics runs, so the text is written from the new number.
    ++cancelled.sequence;
    const std::string request = event_to_ics(cancelled, organizer, organizer_name, now);
    std::string text;
    std::string_view rest = request;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        text += cancelled_line(line) + "\r\n";
        // Without a closing CRLF, end is npos and end + 2 would wrap to 1, so the loop would go on
        // inside the same line.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return text;
}

}  // namespace vrk::calendar
