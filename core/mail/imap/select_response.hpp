// What a SELECT answer says of the folder it opened: how many letters it holds
// (EXISTS) and its UIDVALIDITY. Only the wire shape; SELECT is sent by
// folder_commands.hpp.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mail/imap/response.hpp"

namespace vrk::mail::imap {

struct FolderStatus {
    std::uint32_t exists = 0;
    std::uint32_t uid_validity = 0;  // 0 when the server reported none
};

// Read from the untagged responses of SELECT; the last report of each wins.
FolderStatus folder_status(const std::vector<Response>& untagged);

}  // namespace vrk::mail::imap
