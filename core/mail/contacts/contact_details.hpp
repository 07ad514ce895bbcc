// What a letter tells about its sender beyond the address: the job title and
// phone of the signature block, whether a line reads as a person's name, and
// the organisation a company mail domain stands for. Pure text functions; the
// contacts rebuild and the persons code call them.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

struct SignatureDetails {
    std::string title;  // empty when none was found
    std::string phone;  // as written in the letter; empty when none

    bool operator==(const SignatureDetails&) const = default;
};

// Reads the block of at most six non-empty lines after the first "--" or "—"
// line of the letter's own text (quoted history left out). The phone is the
// first phone number in the block; the title is the first plain line after the
// line that carries the sender's name (`display_name`), never a greeting, a
// "sent from" line or a name. A confidentiality notice ends the block.
SignatureDetails signature_details(std::string_view text, std::string_view display_name);

// Two or three capitalised words of letters, "-" and ".", without a job word
// ("директор", "manager" …).
bool looks_like_person_name(std::string_view line);

// The mail domain of an address as an organisation; empty for the public mail
// services, whose users are no organisation. Expects a lower-cased address.
std::string org_from_domain(std::string_view address);

}  // namespace vrk::mail
