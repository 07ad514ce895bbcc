// The row written for a message the user has just sent.
#include <gtest/gtest.h>

#include "chat/client/sent_message_row.hpp"

namespace {

using vrk::chat::MessageRow;
using vrk::chat::sent_message_row;

// Compares the whole row built from the given columns, the user's id and name, and the time. The
// expected row starts as a default MessageRow with only the wanted fields set, so a column filled
// in unasked, such as a body, breaks the equality just as a missing one does.
TEST(SentMessageRow, IsTheUsersOwnWithOnlyTheGivenColumns) {
    MessageRow want;
    want.event_id = "$sent";
    want.room_id = "!r:s";
    want.sender = "@me:s";
    want.sender_name = "Ирина";
    want.ts = 1765000000123;
    want.kind = "voice";
    want.file_name = "voice.ogg";
    want.mime = "audio/ogg";
    want.size = 18342;
    want.reply_to = "$q";
    want.mine = true;
    EXPECT_EQ(sent_message_row({.event_id = "$sent",
                                .room_id = "!r:s",
                                .kind = "voice",
                                .file_name = "voice.ogg",
                                .mime = "audio/ogg",
                                .reply_to = "$q",
                                .size = 18342},
                               "@me:s", "Ирина", 1765000000123),
              want);
}

}  // namespace
