// UID lists written as IMAP sequence sets, whole or cut into chunks short
// enough for one command line each (servers refuse over-long lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrk::mail {

// Each UID in decimal, joined by ",", in the order given: no ranges, no
// sorting, repeats kept. An empty list gives the empty text.
std::string uid_set_string(std::span<const std::uint32_t> uids);

// The longest UID set we put into one command; with the command around it the
// line stays well below the 8000 octets that servers are asked to accept.
inline constexpr std::size_t kMaxUidSetLength = 4000;

// The UIDs as consecutive sets of at most `max_length` characters each (at
// least one UID per set, whatever the bound), in the order given; one command
// per set. An empty list gives no set.
std::vector<std::string> uid_set_chunks(std::span<const std::uint32_t> uids,
                                        std::size_t max_length = kMaxUidSetLength);

}  // namespace vrk::mail
