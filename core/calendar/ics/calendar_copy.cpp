// Rewrites work line by line on text that servers wrote: nothing is parsed
// beyond the property name, so parameters the program does not know survive.
#include "core/calendar/ics/calendar_copy.hpp"

#include <algorithm>

#include "core/calendar/ics/content_lines.hpp"
#include "core/calendar/ics/request_ics.hpp"
#include "core/text/ascii_case.hpp"

namespace vrk::calendar {
namespace {

// The physical lines without their CRs; a final line break opens no empty line.
std::vector<std::string> physical_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(from, end - from));
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Where "PARTSTAT=" with at least one letter or hyphen after it begins, in any case.
std::size_t partstat_at(const std::string& lower, std::size_t& length) {
    constexpr std::string_view kName = "partstat=";
    for (std::size_t at = lower.find(kName); at != std::string::npos; at = lower.find(kName, at + 1)) {
        std::size_t end = at + kName.size();
        while (end < lower.size() && ((lower[end] >= 'a' && lower[end] <= 'z') || lower[end] == '-')) ++end;
        if (end > at + kName.size()) {
            length = end - at;
            return at;
        }
    }
    return std::string::npos;
}

bool names_own_address(const std::string& lower, const std::vector<std::string>& own) {
    if (!lower.starts_with("attendee")) return false;
    // An empty address would match every attendee of the meeting.
    return std::any_of(own.begin(), own.end(), [&](const std::string& address) {
        return !address.empty() && lower.find("mailto:" + address) != std::string::npos;
    });
}

// The answer comes from the page as any text: only the characters of a
// parameter value's token are written, so it cannot end the parameter or the line.
std::string partstat_value(std::string_view partstat) {
    std::string out;
    for (const char c : upper_keyword(partstat))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
    return out;
}

}  // namespace

std::string ics_schedule_agent_client(std::string_view text) {
    std::vector<std::string> out;
    for (auto& line : physical_lines(text)) {
        if (line.starts_with("METHOD:")) continue;
        if (line.starts_with("ATTENDEE") && line.find("SCHEDULE-AGENT") == std::string::npos)
            line.insert(std::string_view("ATTENDEE").size(), ";SCHEDULE-AGENT=CLIENT");
        out.push_back(std::move(line));
    }
    return joined(out);
}

std::string set_partstat(std::string_view text, const std::vector<std::string>& own, std::string_view partstat) {
    const std::string status = partstat_value(partstat);
    std::vector<std::string> lines = unfold_lines(text);
    for (auto& line : lines) {
        const std::string lower = text::ascii_lower(line);
        if (!names_own_address(lower, own)) continue;
        std::size_t length = 0;
        if (const std::size_t at = partstat_at(lower, length); at != std::string::npos)
            line.replace(at, length, "PARTSTAT=" + status);
        else if (const std::size_t name = line.find("ATTENDEE"); name != std::string::npos)
            line.insert(name + std::string_view("ATTENDEE").size(), ";PARTSTAT=" + status);
    }
    return joined(lines);
}

std::string calendar_copy_ics(const Event& event, std::string_view address, std::string_view sender_name,
                              std::string_view partstat, std::int64_t now) {
    if (event.organizer.empty() || text::equal_ignoring_ascii_case(event.organizer, address))
        return ics_schedule_agent_client(event_to_ics(event, address, sender_name, now));
    Event copy = event;
    const bool listed = std::any_of(copy.attendees.begin(), copy.attendees.end(), [&](const std::string& a) {
        return text::equal_ignoring_ascii_case(a, address);
    });
    if (!listed) copy.attendees.emplace_back(address);
    const std::string text =
        ics_schedule_agent_client(event_to_ics(copy, event.organizer, event.organizer_name, now));
    return set_partstat(text, {text::ascii_lower(address)}, partstat.empty() ? "needs-action" : partstat);
}

}  // namespace vrk::calendar
