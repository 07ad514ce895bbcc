// GroupCreated: the chat room a chat command created or opened, and the
// addresses it could not invite. Only written.
#pragma once

#include <string>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::records {

struct GroupCreated {
    std::string account_id;  // whose chat connection was used
    std::string room_id;
    std::vector<std::string> missing;  // addresses without a chat user, in the order asked

    bool operator==(const GroupCreated&) const = default;
};

void write_json(json::Writer& w, const GroupCreated& group);

}  // namespace vrk::records
