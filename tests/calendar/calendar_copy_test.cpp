// The texts a meeting has on the user's CalDAV server: the invitation this
// program writes, its copy marked for client scheduling, and the user's answer
// written into a text that a server wrote.
#include <gtest/gtest.h>

#include "core/calendar/ics/calendar_copy.hpp"
#include "core/calendar/ics/content_lines.hpp"
#include "core/calendar/ics/request_ics.hpp"

using namespace vrk;

namespace {

calendar::Event meeting() {
    calendar::Event e;
    e.uid = "m-5@example.org";
    e.summary = "Бюджет, план; итоги\\квартал\nвторая";
    e.start = 1'780'000'000;
    e.end = 1'780'003'600;
    e.sequence = 1;
    e.organizer = "boss@example.org";
    e.organizer_name = "Борис";
    e.attendees = {"Anna@Example.org", "ivan@example.org"};
    return e;
}

// The line of the text that names the address, unfolded; empty when none does.
std::string line_of(const std::string& text, const std::string& address) {
    for (const auto& line : calendar::unfold_lines(text))
        if (line.starts_with("ATTENDEE") && line.find("mailto:" + address) != std::string::npos) return line;
    return {};
}

TEST(CalendarCopy, TheInvitationHasItsLinesInOrder) {
    calendar::Event e = meeting();
    e.attendees.clear();
    e.organizer_name.clear();
    EXPECT_EQ(calendar::event_to_ics(e, "me@example.org", "", 0),
              "BEGIN:VCALENDAR\r\nPRODID:-//Ostrel Lab//Vorna Mail//RU\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n"
              "BEGIN:VEVENT\r\nUID:m-5@example.org\r\nDTSTAMP:19700101T000000Z\r\nSEQUENCE:1\r\n"
              "DTSTART:20260528T202640Z\r\nDTEND:20260528T212640Z\r\n"
              "SUMMARY:Бюджет\\, план\\; итоги\\\\квартал\\nвторая\r\nORGANIZER:mailto:me@example.org\r\n"
              "ATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:me@example.org\r\nSTATUS:CONFIRMED\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
}

TEST(CalendarCopy, AnInvitationOfSomebodyElseCarriesTheAnswerOfTheMailbox) {
    const std::string text = calendar::calendar_copy_ics(meeting(), "anna@example.org", "Анна", "accepted", 0);
    EXPECT_EQ(text.find("METHOD:"), std::string::npos);
    EXPECT_EQ(line_of(text, "Anna@Example.org"),
              "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=TRUE:mailto:Anna@Example.org");
    EXPECT_EQ(line_of(text, "ivan@example.org"),
              "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:ivan@example.org");
    EXPECT_EQ(line_of(text, "boss@example.org"),
              "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=CHAIR;PARTSTAT=ACCEPTED;CN=\"Борис\":mailto:boss@example.org");
    EXPECT_NE(text.find("\r\nORGANIZER;CN=\"Борис\":mailto:boss@example.org\r\n"), std::string::npos);

    // A mailbox not yet among the attendees is added; no answer yet reads as NEEDS-ACTION.
    const std::string added = calendar::calendar_copy_ics(meeting(), "olga@example.org", "", "", 0);
    EXPECT_EQ(line_of(added, "olga@example.org"),
              "ATTENDEE;SCHEDULE-AGENT=CLIENT;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:olga@example.org");
}

TEST(CalendarCopy, TheMailboxThatOrganisesStandsAsOrganiserWithoutAnAnswer) {
    calendar::Event e = meeting();
    e.organizer = "ANNA@example.org";
    const std::string text = calendar::calendar_copy_ics(e, "anna@example.org", "Анна", "declined", 0);
    EXPECT_NE(text.find("\r\nORGANIZER;CN=\"Анна\":mailto:anna@example.org\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("DECLINED"), std::string::npos) << text;
}

TEST(CalendarCopy, ScheduleAgentLeavesMarkedLinesAndDropsTheMethod) {
    EXPECT_EQ(calendar::ics_schedule_agent_client("METHOD:REQUEST\nATTENDEE;SCHEDULE-AGENT=SERVER:mailto:a@x\r\n"
                                                  "\nattendee:mailto:b@x\r\nATTENDEE:mailto:c@x"),
              "ATTENDEE;SCHEDULE-AGENT=SERVER:mailto:a@x\r\n\r\nattendee:mailto:b@x\r\n"
              "ATTENDEE;SCHEDULE-AGENT=CLIENT:mailto:c@x\r\n");
}

TEST(CalendarCopy, TheAnswerGoesIntoTheUsersAttendeeLinesOnly) {
    const std::vector<std::string> own = {"anna@example.org"};
    const struct {
        const char* server_text;
        const char* answer;
        const char* written;
    } cases[] = {
        // A line folded inside the address is found after unfolding and stays unfolded.
        {"ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:anna@exa\r\n mple.org\r\n", "accepted",
         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:anna@example.org\r\n"},
        {"Attendee;partstat=tentative;CN=A:MAILTO:ANNA@EXAMPLE.ORG\n", "declined",
         "Attendee;PARTSTAT=DECLINED;CN=A:MAILTO:ANNA@EXAMPLE.ORG\r\n"},
        // Without PARTSTAT one is put after an upper-case name; a lower-case one stays as it is.
        {"ATTENDEE;CN=A:mailto:anna@example.org\r\n", "tentative",
         "ATTENDEE;PARTSTAT=TENTATIVE;CN=A:mailto:anna@example.org\r\n"},
        {"attendee;CN=A:mailto:anna@example.org\r\n", "tentative", "attendee;CN=A:mailto:anna@example.org\r\n"},
        // Other attendees and the organiser keep theirs.
        {"ORGANIZER:mailto:anna@example.org\r\nATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:ivan@example.org\r\n",
         "accepted", "ORGANIZER:mailto:anna@example.org\r\nATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:ivan@example.org\r\n"},
        // An answer from the page cannot end the parameter or the line.
        {"ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:anna@example.org\r\n", "accepted\r\nX-EVIL:1;a",
         "ATTENDEE;PARTSTAT=ACCEPTEDX-EVIL1A:mailto:anna@example.org\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar::set_partstat(c.server_text, own, c.answer), c.written) << c.server_text;
    // An empty own address names nobody.
    EXPECT_EQ(calendar::set_partstat("ATTENDEE:mailto:x@y\r\n", {""}, "accepted"), "ATTENDEE:mailto:x@y\r\n");
}

}  // namespace
