// The link to join a meeting: invitations often carry a video-meeting link in
// the place or the description rather than in the URL property. Only links of
// the video-meeting services we know are recognised; other links are not.
#pragma once

#include <string>
#include <string_view>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// The first https link to a known video-meeting service in the text, up to the
// next white space, "<", ">" or double quote; empty when there is none.
std::string meeting_link_in_text(std::string_view text);

// The event's own url when it has one, whatever it is; else the meeting link
// found in its location and description.
std::string meeting_link(const Event& event);

}  // namespace vrk::calendar
