// The REPLY an attendee sends: its exact lines, the answer's PARTSTAT, and a
// received invitation's texts that cannot add lines of their own.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/calendar/ics/reply_ics.hpp"

using namespace vrk;

namespace {

// Builds one invitation that the tests copy and then bend: with zoned raw lines, or with line
// breaks planted in its texts. Each variant goes through build_rsvp_reply_ics and the resulting
// text is compared whole or searched for single lines. The answer word and the UTC stamp are also
// checked on their own, since the reply depends on both.
calendar::Event invitation() {
    calendar::Event e;
    e.uid = "m-17@example.org";
    e.summary = "Бюджет, план; итоги\\квартал\nвторая строка";
    e.start = 1'780'000'000;
    e.end = 1'780'003'600;
    e.sequence = 3;
    e.organizer = "boss@example.org";
    return e;
}

TEST(ReplyIcs, FifteenLinesWithTheAnswerAndTheInvitationsOwnTimes) {
    calendar::Event e = invitation();
    // The last argument is the moment of the answer: 0 becomes DTSTAMP 19700101T000000Z. The
    // quotes around the nickname are dropped because CN is itself quoted, and the line break in
    // the title becomes a space.
    EXPECT_EQ(calendar::build_rsvp_reply_ics(e, "me@example.org", "Анна \"Аня\" Петрова", "accepted", 0),
              "BEGIN:VCALENDAR\r\nPRODID:-//Ostrel Lab//Vorna Mail//RU\r\nVERSION:2.0\r\nMETHOD:REPLY\r\n"
              "BEGIN:VEVENT\r\nUID:m-17@example.org\r\nDTSTAMP:19700101T000000Z\r\nSEQUENCE:3\r\n"
              "DTSTART:20260528T202640Z\r\nDTEND:20260528T212640Z\r\n"
              "SUMMARY:Бюджет\\, план\\; итоги\\квартал вторая строка\r\nORGANIZER:mailto:boss@example.org\r\n"
              "ATTENDEE;PARTSTAT=ACCEPTED;CN=\"Анна Аня Петрова\":mailto:me@example.org\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");

    // The received lines keep the organiser's zone; an empty name gives no CN.
    e.raw_start = "DTSTART;TZID=Europe/Moscow:20260529T100000";
    e.raw_end = "DTEND;TZID=Europe/Moscow:20260529T110000";
    // Start and end still hold their instants here, yet the raw lines win over them.
    const std::string reply = calendar::build_rsvp_reply_ics(e, "me@example.org", "", "tentative", 0);
    EXPECT_NE(reply.find("\r\nDTSTART;TZID=Europe/Moscow:20260529T100000\r\nDTEND;TZID=Europe/Moscow:"
                         "20260529T110000\r\n"),
              std::string::npos);
    EXPECT_NE(reply.find("\r\nATTENDEE;PARTSTAT=TENTATIVE:mailto:me@example.org\r\n"), std::string::npos);
}

TEST(ReplyIcs, OnlyTheExactAnswersAreTakenAtTheirWord) {
    const struct {
        const char* answer;
        const char* partstat;
    } cases[] = {{"accepted", "ACCEPTED"}, {"tentative", "TENTATIVE"}, {"declined", "DECLINED"},
                 {"ACCEPTED", "DECLINED"}, {"maybe", "DECLINED"},      {"", "DECLINED"}};
    // The match is case-sensitive and falls back to declining, so an unknown word never accepts a
    // meeting.
    for (const auto& c : cases) EXPECT_EQ(calendar::reply_partstat(c.answer), c.partstat) << c.answer;
}

TEST(ReplyIcs, AReceivedInvitationCannotWriteLinesIntoTheReply) {
    calendar::Event e = invitation();
    e.uid = "x\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:victim@example.org";
    e.organizer = "boss@example.org\r\nMETHOD:CANCEL";
    e.summary = "Итоги\r\nSTATUS:CANCELLED";
    e.raw_start = "DTSTART:20260529T100000Z\r\nRRULE:FREQ=DAILY";
    const std::string reply = calendar::build_rsvp_reply_ics(e, "me@example.org", "Анна\r\nX", "accepted", 0);
    // Fifteen is the line count of an ordinary reply, so one surviving break from the id,
    // organiser, title, raw start or name would make it sixteen.
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 15) << reply;
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\r'), 15) << reply;
    // The search starts with the line break: the planted words may remain inside another line, but
    // must not begin one.
    EXPECT_EQ(reply.find("\nMETHOD:CANCEL"), std::string::npos);
    EXPECT_EQ(reply.find("\nRRULE"), std::string::npos);
}

TEST(ReplyIcs, UtcStampsAndInstantsWithoutADate) {
    EXPECT_EQ(calendar::ical_utc_stamp(0), "19700101T000000Z");
    EXPECT_EQ(calendar::ical_utc_stamp(-1), "19691231T235959Z");
    // The last second whose year fits four digits; the extreme values below have no such date and
    // give an empty text.
    EXPECT_EQ(calendar::ical_utc_stamp(253'402'300'799), "99991231T235959Z");
    EXPECT_EQ(calendar::ical_utc_stamp(INT64_MAX), "");
    EXPECT_EQ(calendar::ical_utc_stamp(INT64_MIN), "");
}

}  // namespace
