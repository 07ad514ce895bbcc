// The one line that stands for a chat message where the whole message cannot
// be shown: the chat list, the quote above a reply, a new-message notice.
// A pure text rule; it reads nothing.
#pragma once

#include <string>
#include <string_view>

namespace vrk::chat {

// Media kinds give an icon and the file name ("файл" when it has none), the
// note, call, protocol and undecryptable kinds a fixed line, every other kind
// the body with its white space collapsed, cut to 120 characters.
std::string preview_text(std::string_view kind, std::string_view body, std::string_view file_name);

// The same line under the name the chat sync uses.
inline std::string message_preview(std::string_view kind, std::string_view body,
                                   std::string_view file_name) {
    return preview_text(kind, body, file_name);
}

}  // namespace vrk::chat
