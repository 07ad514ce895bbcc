// One folder of a LIST answer ("* LIST (\HasNoChildren \Sent) "/" Sent"): its
// attributes, hierarchy delimiter and name exactly as the server wrote it.
// Only the wire shape; what a folder is for is the folder code's judgement.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/imap/response.hpp"

namespace vrk::mail::imap {

struct ListedFolder {
    std::vector<std::string> attributes;  // as written: "\Noselect", "\Sent"
    std::optional<std::string> delimiter;  // NIL: a flat namespace
    std::string name;                      // still in modified UTF-7; quoted, literal or atom on the wire

    // Whether the folder carries the attribute, in any letter case.
    bool has(std::string_view attribute) const;
};

// The folder of an untagged LIST response; nothing for any other response or
// for a LIST line that is not well formed.
std::optional<ListedFolder> listed_folder(const Response& response);

}  // namespace vrk::mail::imap
