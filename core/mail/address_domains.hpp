// Whether a mail address belongs to a list of domains and whole addresses,
// such as an organisation's internal list. Where the list comes from is the
// caller's business.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// The address is trimmed of white space, stripped of leading "<" and trailing
// ">" and lower-cased; an entry holding "@" must then equal the whole address,
// any other entry the text after its last "@" (ASCII case ignored, entries
// taken as they stand). An address without "@" is in no list.
bool address_in_domains(std::string_view address, const std::vector<std::string>& domains);

}  // namespace vrk::mail
