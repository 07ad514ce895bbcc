// Member: one person of a cached room, as the room row keeps its members in a
// JSON array. Reading and writing that array; which members a room has is the
// room refresh's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::chat {

struct Member {
    static constexpr std::string_view kDecodingName = "Member";

    std::string id;  // chat user id
    std::string name;
    std::optional<std::string> email;  // the address the user id encodes
    bool joined = false;               // false while only invited
    bool external = false;             // not of the organisation

    // "id", "name" and "joined" must be there; a missing or null "email" is
    // none, a missing "external" is false.
    void read(json::RecordReader& r);
    bool operator==(const Member&) const = default;
};

void write_json(json::Writer& w, const Member& member);

// The compact array the room row stores, "[]" for none.
std::string members_json(const std::vector<Member>& members);

// The stored array read back; none when it is not such an array.
std::optional<std::vector<Member>> read_members(std::string_view text);

}  // namespace vrk::chat
