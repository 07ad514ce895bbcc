// FwdTarget: one place a chat message is forwarded to (the `targets` argument
// of chat_forward). Only read; which chat it selects is the forwarding's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::json {
class RecordReader;
}

namespace vrk::records {

struct FwdTarget {
    static constexpr std::string_view kDecodingName = "FwdTarget";

    std::optional<std::string> account_id;  // whose chat connection holds `room_id`
    std::optional<std::string> room_id;
    std::optional<std::string> email;  // a person whose direct chat is the target

    void read(json::RecordReader& r);
    bool operator==(const FwdTarget&) const = default;
};

}  // namespace vrk::records
