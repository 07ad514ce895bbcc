// Splitting the address lists that letters, settings and the store hold as one
// text each ("a@x.ru, Имя <b@y.ru>"). Each splitter follows the rule its caller
// has always used, so they differ in separators and clean-up; none validates an
// address beyond looking for "@". Reading recipients for sending is not here.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// The user's own addresses (setting "owner_emails"): split at ",", ";", line
// feed and blank; pieces trimmed, stripped of "<" and ">" at both ends,
// lower-cased; only pieces with "@" are kept.
std::vector<std::string> email_list_items(std::string_view text);

// Recipients for the reply queue's checks (the caller lower-cases first): split
// at ","; trimmed pieces that hold "@".
std::vector<std::string> address_list_items(std::string_view text);

// How many addresses a letter's To and Cc lists name together (pieces between
// "," that hold "@").
std::size_t count_list_addresses(std::string_view to, std::string_view cc);

// The bare address of "Имя <Addr@X.ru>" or " addr@x.ru ", lower-cased; the
// empty text when there is no "@" or a character outside ASCII letters, digits
// and "@._+-".
std::string bare_address(std::string_view text);

// The participants of a letter for thread grouping: every comma-separated
// piece of the address fields, trimmed and lower-cased, that holds "@" and is
// not one of the owner's addresses. A display name stays part of its piece.
std::set<std::string> participant_addresses(const std::vector<std::string>& address_fields,
                                            const std::vector<std::string>& own_addresses);

}  // namespace vrk::mail
