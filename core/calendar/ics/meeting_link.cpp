#include "core/calendar/ics/meeting_link.hpp"

#include "core/text/pattern.hpp"

namespace vrk::calendar {
namespace {

// One host or path fragment per service: Zoom, Yandex Telemost, Microsoft
// Teams, Google Meet, SberJazz, Kontur.Talk, Sferum, VK calls, and any
// webinar. Case counts, as it does in the hosts these services write.
const text::Pattern& meeting_link_pattern() {
    static const text::Pattern pattern(
        R"(https://[^\s<>"]*(?:zoom\.us|telemost\.yandex|teams\.microsoft\.com|meet\.google\.com|jazz\.sber\.ru)"
        R"(|ktalk\.ru|sferum\.ru|vk\.com/call|webinar)[^\s<>"]*)");
    return pattern;
}

}  // namespace

std::string meeting_link_in_text(std::string_view text) {
    const auto match = meeting_link_pattern().first_match(text);
    if (!match) return {};
    return std::string(text.substr(match->start(), match->end() - match->start()));
}

std::string meeting_link(const Event& event) {
    if (!event.url.empty()) return event.url;
    return meeting_link_in_text(event.location + " " + event.description);
}

}  // namespace vrk::calendar
