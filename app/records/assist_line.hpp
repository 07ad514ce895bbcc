// AssistLine: the chat or Telegram message an assistant request replies to (the
// `replyTo` argument of chat_assist and tg_assist; absent or null means none).
// Only read. Its name in decoding errors is "Target".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrk::json {
class RecordReader;
}

namespace vrk::records {

struct AssistLine {
    static constexpr std::string_view kDecodingName = "Target";

    std::string who;  // the sender as shown
    bool mine = false;
    std::int64_t ts = 0;  // as the front end holds it for that chat
    std::string text;
    std::string quote;  // the part the user marked

    void read(json::RecordReader& r);
    bool operator==(const AssistLine&) const = default;
};

}  // namespace vrk::records
