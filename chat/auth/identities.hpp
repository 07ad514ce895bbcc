// The mail addresses behind chat user ids. The organisation's chat server
// names each mailbox owner "@" + local part + "=" + mail domain + ":" +
// server; ids of other forms (the server's own accounts, bots, users of other
// servers) encode no address. Pure text rules: no network, cache or lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::chat {

// The address an id encodes: the local part before the last "=" of the text
// between "@" and the first ":", the domain after it. None without "@", "=",
// a local part or a "." in the domain. Letter case is kept.
std::optional<std::string> user_id_to_email(std::string_view user_id);

// The encoded address, else the id without its leading "@"s and server part.
std::string user_id_short_name(std::string_view user_id);

// The text between the leading "@" and the first ":" (the rest when there is
// no ":"); what a member without a display name is called.
std::string user_id_local_part(std::string_view user_id);

// An id that encodes no address belongs to the organisation's own server;
// any other is internal when its address is in the list (entries are domains
// or whole addresses, as mail::address_in_domains reads them).
bool user_id_is_internal(std::string_view user_id, const std::vector<std::string>& domains);

}  // namespace vrk::chat
