// A Telegram message as the front end receives it: every key in declared order,
// the sender's photo only when there is one, and the voice waveform unpacked.
#include <gtest/gtest.h>

#include "core/telegram/tg_message.hpp"

namespace {

using vrk::telegram::TgMessage;
using vrk::telegram::waveform_text;

TEST(TgMessage, PlainTextMessageWritesEmptyMediaAndNoPhoto) {
    TgMessage m;
    m.chat_id = -1001234567890;
    m.id = 42;
    m.ts = 1700000000;
    m.sender_id = 777;
    m.sender = "Анна";
    m.text = "Привет, \"коллеги\"\n/старт";
    m.kind = "text";
    m.reactions = R"([{"e":"👍","n":2}])";
    EXPECT_EQ(m.serialize(),
              R"({"chatId":-1001234567890,"id":42,"ts":1700000000,"out":false,"senderId":777,"sender":"Анна",)"
              R"("text":"Привет, \"коллеги\"\n/старт","kind":"text","file":"","replyTo":0,"edited":false,"size":0,)"
              R"("mime":"","dur":0,"wave":"","local":false,"reactions":"[{\"e\":\"👍\",\"n\":2}]","quote":"",)"
              R"("entities":"","poll":"","web":"","transcript":"","markup":"","topic":0})");

    m.sender_photo = 5550001;
    const std::string with_photo = m.serialize();
    EXPECT_TRUE(with_photo.ends_with(R"("topic":0,"senderPhoto":5550001})")) << with_photo;
}

TEST(TgMessage, WaveformKeepsWholeFiveBitSamples) {
    EXPECT_EQ(waveform_text(std::string("\x41\x0C\x52\xCC\x41", 5)), "12345678");
    EXPECT_EQ(waveform_text(std::string("\xFF\x00\xA5", 3)), "v70a");  // samples straddle bytes; 4 bits are left over
    EXPECT_EQ(waveform_text(""), "");
    EXPECT_EQ(waveform_text(std::string(63, '\xFF')), std::string(100, 'v'));
}

}  // namespace
