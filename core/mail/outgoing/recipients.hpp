// Turning the To and Cc texts of an outgoing letter, addresses separated by
// "," or ";" as the user typed them, into mailboxes for the letter's headers
// and the SMTP envelope. What to do with an empty list is the sender's rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::mail {

struct Mailbox {
    std::string name;     // display name, empty when none was written
    std::string address;  // user@domain
    bool operator==(const Mailbox&) const = default;
};

// Every "," and ";" separates (a display name cannot hold one); empty pieces
// are passed over. The first piece that is not a mailbox stops the parsing
// with CoreError::Parse "адрес «piece»: reason".
Result<std::vector<Mailbox>> parse_address_list(std::string_view text);

}  // namespace vrk::mail
