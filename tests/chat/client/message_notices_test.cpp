// The notices of a newly stored message: ringing and hang-up by call signal,
// received protocols, and nothing more for the user's own.
#include <gtest/gtest.h>

#include "chat/client/message_notices.hpp"

namespace {

using namespace vrk::chat;
namespace json = vrk::json;

// Feeds hand-built rows to new_message_notices and compares the whole returned vector, so the
// order of notices and the absence of extra ones are checked along with their content. Each
// expectation starts with new_message(row), and a call signal or protocol from someone else may
// add one more notice after it. The room id, title and preview text are repeated in the rows,
// kRoom and the expected notices, so they have to be changed together.
constexpr const char* kMe = "@me:s";

// The mine flag also picks the sender, so a row marked as the user's own carries kMe and the two
// cannot disagree. media_meta goes in as given, malformed text included.
MessageRow signal_row(const char* kind, const char* media_meta, bool mine = false) {
    MessageRow r;
    r.event_id = "$c";
    r.room_id = "!r:s";
    r.sender = mine ? kMe : "@anna:s";
    r.sender_name = mine ? "Я" : "Анна";
    r.ts = 1765000000000;
    r.kind = kind;
    r.body = "📞";
    r.mine = mine;
    r.media_meta = media_meta;
    return r;
}

const NoticeRoom kRoom{"!r:s", "Планёрка", false};

ChatNotice new_message(const MessageRow& r) {
    return ChatNotice{ChatNotice::NewMessage{false, r.mine, false, r.ts, "!r:s", "Планёрка",
                                             r.sender, r.sender_name, "превью"}};
}

TEST(MessageNotices, CallSignalsRingOrHangUpForTheMembersMeant) {
    const ChatNotice video_call{ChatNotice::IncomingCall{false, true, 1765000000000, "!r:s",
                                                         "Планёрка", "@anna:s", "Анна", "c1"}};
    const ChatNotice voice_call{ChatNotice::IncomingCall{false, false, 1765000000000, "!r:s",
                                                         "Планёрка", "@anna:s", "Анна", "c1"}};
    const ChatNotice ended{ChatNotice::CallEnded{"!r:s", "c1"}};
    struct Case {
        const char* media_meta;
        std::optional<ChatNotice> then;
    };
    // When "to" is a list it has to hold kMe: the second case names only @b:s and adds nothing, as
    // does the empty list on cancel. A bare string in "to" does not count as a list, while start
    // and end without "to" still raise their notice. Wrongly typed fields fall back: video "yes"
    // gives a voice call, and the numeric call_id gives CallEnded with an empty id.
    const Case cases[] = {
        {R"({"action":"ring","call_id":"c1","video":true,"to":["@b:s","@me:s"]})", video_call},
        {R"({"action":"ring","call_id":"c1","video":true,"to":["@b:s"]})", std::nullopt},
        {R"({"action":"ring","call_id":"c1","to":"@me:s"})", std::nullopt},
        {R"({"action":"start","call_id":"c1","video":"yes"})", voice_call},
        {R"({"action":"cancel","call_id":"c1","to":["@me:s"]})", ended},
        {R"({"action":"cancel","call_id":"c1","to":[]})", std::nullopt},
        {R"({"action":"end","call_id":"c1","duration":61})", ended},
        {R"({"action":"end","call_id":7})", ChatNotice{ChatNotice::CallEnded{"!r:s", ""}}},
        {R"({"action":"hold","call_id":"c1"})", std::nullopt},
        {R"({"call_id":"c1"})", std::nullopt},
        {R"(["ring"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        const MessageRow row = signal_row("call", c.media_meta);
        std::vector<ChatNotice> want{new_message(row)};
        if (c.then) want.push_back(*c.then);
        EXPECT_EQ(new_message_notices(row, kRoom, kMe, "превью"), want) << c.media_meta;
    }
}

TEST(MessageNotices, ProtocolsOfOthersAreHandedOn) {
    const MessageRow row = signal_row("protocol", R"({"title":"Итоги"})");
    const std::vector<ChatNotice> want{
        new_message(row),
        ChatNotice{ChatNotice::ProtocolReceived{json::Value{{"title", "Итоги"}}, "!r:s", kMe}}};
    EXPECT_EQ(new_message_notices(row, kRoom, kMe, "превью"), want);
    // The unclosed brace does not parse, so there is no card to hand on, but the message itself is
    // still announced.
    const MessageRow broken = signal_row("protocol", "{");
    EXPECT_EQ(new_message_notices(broken, kRoom, kMe, "превью"),
              std::vector<ChatNotice>{new_message(broken)});
}

TEST(MessageNotices, TheUsersOwnSignalsAndProtocolsRaiseOnlyNewMessage) {
    // The ring case names kMe in its "to" list, so only the row being the user's own keeps it from
    // ringing.
    for (const MessageRow& row :
         {signal_row("call", R"({"action":"start","call_id":"c1"})", true),
          signal_row("call", R"({"action":"ring","call_id":"c1","to":["@me:s"]})", true),
          signal_row("protocol", R"({"title":"Итоги"})", true)})
        EXPECT_EQ(new_message_notices(row, kRoom, kMe, "превью"),
                  std::vector<ChatNotice>{new_message(row)})
            << row.kind;
}

}  // namespace
