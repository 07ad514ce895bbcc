// Whether an address with its display name belongs to a robot, a mailing
// service or an organisation rather than a person, so that it does not become
// a person or a suggestion. Pure: reads nothing but its arguments.
#pragma once

#include <cstdint>
#include <string_view>

namespace vrk::persons {

// Never for an address the user has written to (`sent` above 0). Otherwise true
// for a robot word as the local part or its first piece before "+", "-", "." or
// "_", a "+" in the local part, a local part beginning "no_reply", a mailing
// sub-domain ("mail.", "news." …) or a mailing service in the domain, or a
// display name with a company form, a team or a notice word in it.
bool is_service_sender(std::string_view address, std::string_view name, std::int64_t sent);

}  // namespace vrk::persons
