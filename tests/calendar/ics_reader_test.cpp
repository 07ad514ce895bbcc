// Reading iCalendar texts: a whole invitation field by field, then a table of
// texts each showing one rule of the reader (folding, quoting, components,
// defaults, lenient skipping), the text escapes and addresses, and meeting links.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/calendar/ics/ical_text.hpp"
#include "core/calendar/ics/ics_reader.hpp"
#include "core/calendar/ics/meeting_link.hpp"
#include "tests/calendar/time_zone.hpp"
#include "tests/support/log_capture.hpp"

using namespace vrk;
using calendar::Event;
using calendar::parse_ics;

namespace {

// 2024-01-15 07:00:00 UTC, or 10:00 in Moscow. Most events below start at this instant, and other
// times are written as distances from it.
constexpr std::int64_t kJan15At07Utc = 1705302000;

// A calendar around the given lines, CR LF line ends as senders write them.
std::string calendar_of(const std::vector<std::string>& lines) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//RU\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    return text + "END:VCALENDAR\r\n";
}

// An event component for calendar_of. The last line has no line end because calendar_of adds one
// after every entry; a second one here would put an empty line between components. An entry that
// starts with a space continues the entry before it.
std::string vevent(const std::vector<std::string>& props) {
    std::string text = "BEGIN:VEVENT\r\n";
    for (const auto& p : props) text += p + "\r\n";
    return text + "END:VEVENT";
}

// The invitation also holds lines that must not reach the event: the DTSTART inside VTIMEZONE and
// the DESCRIPTION inside VALARM have the same names as event properties, but belong to other
// components.
TEST(IcsReader, ReadsAWholeInvitation) {
    const std::string ics = calendar_of({
        "METHOD:REQUEST",
        "BEGIN:VTIMEZONE",
        "TZID:Russian Standard Time",
        "BEGIN:STANDARD",
        "DTSTART:16010101T000000",
        "TZOFFSETFROM:+0300",
        "TZOFFSETTO:+0300",
        "END:STANDARD",
        "END:VTIMEZONE",
        vevent({
            "UID:040000008200E00074C5B7101A82E008",
            "SUMMARY;LANGUAGE=ru-RU:Бюджет\\, 2025",
            "DTSTART;TZID=Russian Standard Time:20240115T100000",
            "DTEND;TZID=Russian Standard Time:20240115T113000",
            "LOCATION:Переговорная 3",
            "DESCRIPTION:Повестка:\\nбюджет\\; планы\\nhttps://telemost.yandex.ru/j/123456 ссылка",
            "ORGANIZER;CN=Пётр Иванов:mailto:P.Ivanov@Corp.ru",
            "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:me@corp.ru",
            "ATTENDEE;CN=Анна:MAILTO:anna@corp.ru",
            "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10 ",
            "EXDATE;TZID=Russian Standard Time:20240122T100000,20240129T100000",
            "SEQUENCE:3",
            "STATUS:CONFIRMED",
            "CLASS:PUBLIC",
            "BEGIN:VALARM",
            "ACTION:DISPLAY",
            "DESCRIPTION:REMINDER",
            "TRIGGER:-PT15M",
            "END:VALARM",
        }),
    });
    // Events are compared whole, so a field not set here is expected to keep its default. A new
    // field that the reader fills from these lines needs its value here too.
    Event expected;
    expected.uid = "040000008200E00074C5B7101A82E008";
    expected.summary = "Бюджет, 2025";
    expected.start = kJan15At07Utc;
    // From 10:00 to 11:30 is 90 minutes, or 5400 seconds.
    expected.end = kJan15At07Utc + 5400;
    expected.location = "Переговорная 3";
    expected.description = "Повестка:\nбюджет; планы\nhttps://telemost.yandex.ru/j/123456 ссылка";
    // There is no URL line, so the address comes from the meeting link in the description. It ends
    // at the space before the next word.
    expected.url = "https://telemost.yandex.ru/j/123456";
    // The address loses its mailto: and is put in lower case; the name beside it keeps its
    // letters.
    expected.organizer = "p.ivanov@corp.ru";
    expected.organizer_name = "Пётр Иванов";
    expected.attendees = {"me@corp.ru", "anna@corp.ru"};
    // Only an attendee with a PARTSTAT gets an entry, with the answer in lower case. The second
    // one has none and appears in the attendees alone.
    expected.replies = {{"me@corp.ru", "needs-action"}};
    expected.sequence = 3;
    expected.status = "confirmed";
    expected.method = "REQUEST";
    // The raw fields keep the property line as it was sent, with its name and parameters, not just
    // the value.
    expected.raw_start = "DTSTART;TZID=Russian Standard Time:20240115T100000";
    expected.raw_end = "DTEND;TZID=Russian Standard Time:20240115T113000";
    // The space at the end of the RRULE line is trimmed.
    expected.rrule = "FREQ=WEEKLY;BYDAY=MO;COUNT=10";
    // One EXDATE line gives two instants, 22 and 29 January at 10:00. Moscow's offset does not
    // change between these days, so they are exactly 7 and 14 days after the start.
    expected.exdates = {kJan15At07Utc + 7 * 86400, kJan15At07Utc + 14 * 86400};

    const auto events = parse_ics(ics);
    // ASSERT stops the test here, because the next line would otherwise index an empty vector.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], expected);
}

struct ReaderCase {
    const char* name;
    std::string ics;
    // Gets all events read from the text. The checks mostly use at(), so a missing event throws
    // and ends the test instead of reading past the end.
    std::function<void(const std::vector<Event>&)> check;
};

// The uids of the events read, in order.
std::vector<std::string> uids(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.uid);
    return out;
}

TEST(IcsReader, RulesOfTheReader) {
    // Written in UTC, so cases that use it do not depend on any zone rules.
    const std::string start = "DTSTART:20240115T070000Z";
    const std::string long_title(5000, 'x');
    std::string cyrillic;
    // This letter takes two bytes in UTF-8, so the string has 5000 characters and 10000 bytes.
    // That tells a limit in characters from one in bytes.
    for (int i = 0; i < 5000; ++i) cyrillic += "ж";

    // In the first case a fold loses the line break and exactly one space or tab. The tab line has
    // two more spaces after the tab, and both stay between the words; dropping all leading blanks
    // would join the words.
    const ReaderCase cases[] = {
        {"a fold with a space and one with a tab each lose one character",
         "BEGIN:VEVENT\nUID:u1\n" + start + "\nSUMMARY:Обсуждение про\n екта  и\n\t  бюджета\nEND:VEVENT\n",
         [](const auto& ev) { EXPECT_EQ(ev.at(0).summary, "Обсуждение проекта  и  бюджета"); }},
        {"an empty line does not break a fold",
         "BEGIN:VEVENT\r\nUID:u1\r\n" + start + "\r\nSUMMARY:Пла\r\n\r\n нёрка\r\nEND:VEVENT\r\n",
         [](const auto& ev) { EXPECT_EQ(ev.at(0).summary, "Планёрка"); }},
        {"a lone CR is no line break", "BEGIN:VEVENT\nUID:u1\r2\n" + start + "\nEND:VEVENT\n",
         [](const auto& ev) { EXPECT_EQ(ev.at(0).uid, "u1\r2"); }},
        {"a colon inside a quoted name does not end the name part",
         calendar_of({vevent({"UID:u1", start, "ORGANIZER;CN=\"Иванов: Иван\":mailto:ivanov@corp.ru"})}),
         [](const auto& ev) {
             // The line is split at the first colon outside quotes. Splitting at the very first
             // one would cut the name short and put the rest of it into the address.
             EXPECT_EQ(ev.at(0).organizer, "ivanov@corp.ru");
             EXPECT_EQ(ev.at(0).organizer_name, "Иванов: Иван");
         }},
        {"a semicolon inside a quoted name keeps the whole name",
         calendar_of({vevent({"UID:u1", start, "ORGANIZER;CN=\"Иванов; Иван\";ROLE=CHAIR:mailto:i@corp.ru"})}),
         [](const auto& ev) { EXPECT_EQ(ev.at(0).organizer_name, "Иванов; Иван"); }},
        {"a later ORGANIZER without a name clears it",
         calendar_of({vevent({"UID:u1", start, "ORGANIZER;CN=Анна:mailto:a@corp.ru", "ORGANIZER:mailto:b@corp.ru"})}),
         [](const auto& ev) {
             EXPECT_EQ(ev.at(0).organizer, "b@corp.ru");
             // Each ORGANIZER line replaces both address and name, so the first organizer's name
             // cannot end up beside the second one's address.
             EXPECT_EQ(ev.at(0).organizer_name, "");
         }},
        {"names and parameters in any case",
         calendar_of({vevent({"uid:u1", "Dtstart;tzid=Europe/Berlin:20240115T100000", "summary:x"})}),
         [](const auto& ev) {
             // 10:00 in Berlin is 09:00 UTC, two hours after the constant. This holds only if the
             // lower-case tzid was recognised as a parameter.
             EXPECT_EQ(ev.at(0).start, kJan15At07Utc + 7200);
             EXPECT_EQ(ev.at(0).summary, "x");
         }},
        {"an alarm's description is not the event's; what follows the alarm is read",
         calendar_of({vevent({"UID:u1", start, "DESCRIPTION:Повестка", "BEGIN:VALARM", "DESCRIPTION:Напоминание",
                              "END:VALARM", "LOCATION:Зал"})}),
         [](const auto& ev) {
             EXPECT_EQ(ev.at(0).description, "Повестка");
             // After END:VALARM the reader is back in the event, so LOCATION counts again.
             EXPECT_EQ(ev.at(0).location, "Зал");
         }},
        {"no METHOD is PUBLISH", calendar_of({vevent({"UID:u1", start})}),
         [](const auto& ev) { EXPECT_EQ(ev.at(0).method, "PUBLISH"); }},
        {"METHOD:CANCEL cancels whatever STATUS says",
         calendar_of({"METHOD:cancel", vevent({"UID:u1", start, "STATUS:CONFIRMED"})}),
         [](const auto& ev) {
             EXPECT_EQ(ev.at(0).method, "CANCEL");
             // The method is stored in upper case and the status in lower case. CONFIRMED in the
             // event's own STATUS line does not undo the cancellation.
             EXPECT_EQ(ev.at(0).status, "cancelled");
         }},
        {"a METHOD after an event does not apply to it",
         calendar_of({vevent({"UID:u1", start}), "METHOD:REPLY", vevent({"UID:u2", start})}),
         [](const auto& ev) {
             // An event takes the METHOD known when it is read. The first was finished before the
             // METHOD:REPLY line and keeps the default; the second comes after it.
             EXPECT_EQ(ev.at(0).method, "PUBLISH");
             EXPECT_EQ(ev.at(1).method, "REPLY");
         }},
        {"a timed event without DTEND lasts an hour, an all-day one a day",
         calendar_of({vevent({"UID:u1", start, "DTEND:2024011"}), vevent({"UID:u2", "DTSTART;VALUE=DATE:20240115"})}),
         [](const auto& ev) {
             EXPECT_EQ(ev.at(0).end - ev.at(0).start, 3600);
             // DTEND:2024011 has seven digits and cannot be read. It is treated as if absent: the
             // end is one hour after the start, and the raw line is not kept.
             EXPECT_EQ(ev.at(0).raw_end, "");
             EXPECT_TRUE(ev.at(1).all_day);
             // Midnight of 15 January in Moscow, three hours before midnight UTC. This relies on
             // the process zone set below the table.
             EXPECT_EQ(ev.at(1).start, 1705276800 - 10800);
             EXPECT_EQ(ev.at(1).end - ev.at(1).start, 86400);
         }},
        {"events without UID or readable start are dropped, the others kept",
         calendar_of({vevent({start}), vevent({"UID:u2", "DTSTART:2024-01-15"}), vevent({"UID:u3", start}),
                      vevent({"UID:", start})}),
         [](const auto& ev) { EXPECT_EQ(uids(ev), std::vector<std::string>{"u3"}); }},
        {"SEQUENCE values",
         calendar_of({vevent({"UID:a", start, "SEQUENCE: +5 "}), vevent({"UID:b", start, "SEQUENCE:-2"}),
                      vevent({"UID:c", start, "SEQUENCE:abc"}), vevent({"UID:d", start, "SEQUENCE:"}),
                      vevent({"UID:e", start, "SEQUENCE:1234567890123456789012345"}),
                      vevent({"UID:f", start, "SEQUENCE:+-1"})}),
         [](const auto& ev) {
             std::vector<std::int64_t> seq;
             for (const auto& e : ev) seq.push_back(e.sequence);
             // Spaces and one sign are accepted, so " +5 " is 5. Text, an empty value, two signs
             // and a number too long for 64 bits all give 0, and the event is kept.
             EXPECT_EQ(seq, (std::vector<std::int64_t>{5, -2, 0, 0, 0, 0}));
         }},
        {"attendees with and without an answer, duplicates kept",
         calendar_of({vevent({"UID:u1", start, "ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@corp.ru",
                              "ATTENDEE:mailto:b@corp.ru", "ATTENDEE;CN=A:Mailto:A@Corp.ru"})}),
         [](const auto& ev) {
             EXPECT_EQ(ev.at(0).attendees, (std::vector<std::string>{"a@corp.ru", "b@corp.ru", "mailto:a@corp.ru"}));
             EXPECT_EQ(ev.at(0).replies,
                       (std::vector<std::pair<std::string, std::string>>{{"a@corp.ru", "accepted"}}));
         }},
        {"a description is cut to 4000 characters, not bytes",
         calendar_of({vevent({"UID:u1", start, "DESCRIPTION:" + cyrillic, "SUMMARY:" + long_title})}),
         [](const auto& ev) {
             // 4000 characters of two bytes each. The cut falls between characters, and the
             // summary has no such limit.
             EXPECT_EQ(ev.at(0).description.size(), 8000u);
             EXPECT_EQ(ev.at(0).summary.size(), 5000u);
         }},
        {"EXDATE pieces read with the line's parameters, a bad one skipped",
         calendar_of({vevent({"UID:u1", start, "EXDATE;TZID=Europe/Berlin:20240122T100000,2024x,20240129T100000",
                              "EXDATE:20240205T070000Z"})}),
         [](const auto& ev) {
             // Both Berlin pieces use the TZID of their line: 10:00 there is 09:00 UTC, hence the
             // added 7200. The unreadable piece between them does not stop the one after it. The
             // second EXDATE line has no TZID and ends in Z, giving 5 February 07:00 UTC, 21 days
             // after the start.
             EXPECT_EQ(ev.at(0).exdates,
                       (std::vector<std::int64_t>{kJan15At07Utc + 7 * 86400 + 7200, kJan15At07Utc + 14 * 86400 + 7200,
                                                  kJan15At07Utc + 21 * 86400}));
         }},
        {"an overridden occurrence is its own event",
         calendar_of({vevent({"UID:s", start, "RRULE:FREQ=DAILY"}),
                      vevent({"UID:s", "RECURRENCE-ID:20240116T070000Z", "DTSTART:20240116T090000Z"})}),
         [](const auto& ev) {
             // Inside a lambda ASSERT returns from the lambda only, so the checks below are
             // skipped but the loop goes on to the next case.
             ASSERT_EQ(ev.size(), 2u);
             // Zero marks an event without RECURRENCE-ID, here the series itself.
             EXPECT_EQ(ev[0].recurrence_id, 0);
             EXPECT_EQ(ev[0].rrule, "FREQ=DAILY");
             // The time the occurrence had in the series, 16 January 07:00 UTC, not the 09:00 it
             // was moved to. With the shared uid it tells which occurrence is replaced.
             EXPECT_EQ(ev[1].recurrence_id, kJan15At07Utc + 86400);
             EXPECT_EQ(ev[1].rrule, "");
         }},
        {"a second BEGIN:VEVENT discards the unfinished first",
         "BEGIN:VEVENT\nUID:first\n" + start + "\nBEGIN:VEVENT\nUID:second\n" + start + "\nEND:VEVENT\nEND:VEVENT\n",
         [](const auto& ev) { EXPECT_EQ(uids(ev), std::vector<std::string>{"second"}); }},
        {"class, status and conference",
         calendar_of({vevent({"UID:u1", start, "CLASS: confidential", "STATUS:Tentative", "X-VORNA-CONF: !room:corp "}),
                      vevent({"UID:u2", start, "CLASS:PUBLIC"})}),
         [](const auto& ev) {
             // The value is trimmed and compared without regard to case, so "CLASS: confidential"
             // makes the event private.
             EXPECT_TRUE(ev.at(0).is_private);
             EXPECT_EQ(ev.at(0).status, "tentative");
             EXPECT_EQ(ev.at(0).conference, "!room:corp");
             EXPECT_FALSE(ev.at(1).is_private);
         }},
        {"an own URL wins over a meeting link in the text",
         calendar_of({vevent({"UID:u1", start, "URL:https://corp.ru/agenda",
                              "DESCRIPTION:https://us02web.zoom.us/j/123?pwd=x"})}),
         [](const auto& ev) { EXPECT_EQ(ev.at(0).url, "https://corp.ru/agenda"); }},
        {"broken text gives nothing", "это не календарь\n:::\nBEGIN:VEVENT\nUID;x\nEND:VEVENT\n\x01\xff",
         [](const auto& ev) { EXPECT_TRUE(ev.empty()); }},
        {"empty text gives nothing", "", [](const auto& ev) { EXPECT_TRUE(ev.empty()); }},
    };
    // The texts are parsed in the loop, not when the table is built, so setting the zone here is
    // early enough. The all-day case needs it.
    test::ProcessTimeZone moscow("Europe/Moscow");
    for (const auto& c : cases) {
        // The checks run inside lambdas that do not know their case, so this adds the case's name
        // to each failure message.
        SCOPED_TRACE(c.name);
        c.check(parse_ics(c.ics));
    }
}

TEST(IcsReader, LineEndsDoNotMatter) {
    // The title is folded in the middle of a word: the entry that starts with a space continues
    // the SUMMARY line, so joining lines is tested with both kinds of line end.
    const std::string crlf = calendar_of({"METHOD:REQUEST", vevent({"UID:u1", "DTSTART:20240115T070000Z",
                                                                     "SUMMARY:Длинное назв", " ание встречи"})});
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;
    const auto a = parse_ics(crlf);
    // Without this check two empty results would count as equal below.
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a, parse_ics(lf));
    EXPECT_EQ(a[0].summary, "Длинное название встречи");
}

// A meeting set in the hour the clocks skip is kept, moved forward by the gap;
// every event that is left out is named in the log with the reason.
TEST(IcsReader, NoEventIsLeftOutSilently) {
    // In Berlin the clocks go from 02:00 to 03:00 that night. The start, 02:30, does not exist and
    // becomes 03:30, which is also the end as written.
    const std::string gap = calendar_of({vevent({"UID:gap", "DTSTART;TZID=Europe/Berlin:20240331T023000",
                                                 "DTEND;TZID=Europe/Berlin:20240331T033000"})});
    const auto kept = parse_ics(gap);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].start, 1711848600);  // 03:30 CEST
    // An end equal to the start is kept; the default of one hour is only for events without a
    // readable DTEND.
    EXPECT_EQ(kept[0].end, 1711848600);    // 03:30 is a real time: the same instant

    struct Case {
        const char* what;
        std::string ics;
        // The whole message without its level; the search below puts "warning " before it and
        // compares complete lines.
        const char* logged;
    };
    // The quotes in the message hold the uid, and stay empty if there is none. In the case with a
    // second BEGIN both events are dropped: u4 is cut off by the next BEGIN:VEVENT and u5 has no
    // DTSTART, so the log may hold more than the line looked for.
    const Case cases[] = {
        {"no UID", calendar_of({vevent({"DTSTART:20240115T070000Z"})}), "событие «» пропущено: нет UID"},
        {"no start", calendar_of({vevent({"UID:u1", "SUMMARY:s"})}), "событие «u1» пропущено: нет DTSTART"},
        {"an unreadable start", calendar_of({vevent({"UID:u2", "DTSTART:2024-01-15T07:00:00Z"})}),
         "событие «u2» пропущено: не читается начало: DTSTART:2024-01-15T07:00:00Z"},
        {"a start before 1970", calendar_of({vevent({"UID:u3", "DTSTART:19600101T000000Z"})}),
         "событие «u3» пропущено: начало не позже 1970 года: DTSTART:19600101T000000Z"},
        {"a second BEGIN", calendar_of({"BEGIN:VEVENT", "UID:u4", vevent({"UID:u5"})}),
         "событие «u4» пропущено: не закрыто до следующего BEGIN:VEVENT"},
        {"no END", "BEGIN:VEVENT\nUID:u6\nDTSTART:20240115T070000Z\n", "событие «u6» пропущено: нет END:VEVENT"},
    };
    for (const auto& c : cases) {
        // Made anew for each case and before parsing, so that a line logged for one case cannot
        // satisfy another.
        test::LogCapture log("calendar");
        EXPECT_TRUE(parse_ics(c.ics).empty()) << c.what;
        const auto lines = log.lines();
        // Searches all lines instead of comparing the whole log, since a text can log more than
        // one. On failure the first line is shown, with a check for an empty log because front()
        // needs an element.
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("warning ") + c.logged), lines.end())
            << c.what << ": " << (lines.empty() ? std::string("(nothing logged)") : lines.front());
    }
}

TEST(IcalText, UnescapeAndAddresses) {
    // Escapes are read from left to right: in a\\nb the first backslash escapes the second, and
    // the n after them stays a letter, not a line break. An unknown escape such as \t and a single
    // backslash at the end are left as they are.
    const std::pair<const char*, const char*> escapes[] = {
        {"a\\,b", "a,b"}, {"a\\Nb", "a\nb"}, {"a\\\\nb", "a\\nb"}, {"a\\tb", "a\\tb"},
        {"a\\;b\\nc", "a;b\nc"}, {"end\\", "end\\"}, {"", ""},
    };
    for (const auto& [in, out] : escapes) EXPECT_EQ(calendar::ical_unescape(in), out) << in;

    const std::pair<const char*, const char*> addresses[] = {
        {" MAILTO:Ivan.Petrov@Corp.RU ", "ivan.petrov@corp.ru"},
        {"mailto:mailto:MAILTO:a@b.ru", "a@b.ru"},
        {"MAILTO:mailto:a@b.ru", "mailto:a@b.ru"},
        {"Mailto:A@B.ru", "mailto:a@b.ru"},
        {"ПЁТР@ПОЧТА.РФ", "пётр@почта.рф"},
    };
    for (const auto& [in, out] : addresses) EXPECT_EQ(calendar::strip_mailto(in), out) << in;
}

TEST(MeetingLink, FindsKnownServicesOnly) {
    // The first link that qualifies is returned, so the ktalk.ru one comes before zoom.us although
    // a corp.ru page precedes both. The path can decide too: corp.ru/page is passed over, but
    // corp.ru/webinar/42 is taken. Only https links with the host in lower case count, and a quote
    // or an angle bracket ends the address.
    const std::pair<const char*, const char*> texts[] = {
        {"Переговорная 3 https://us02web.zoom.us/j/8123?pwd=abc\nдалее", "https://us02web.zoom.us/j/8123?pwd=abc"},
        {"<https://meet.google.com/abc-defg-hij>", "https://meet.google.com/abc-defg-hij"},
        {"href=\"https://telemost.yandex.ru/j/55\" target", "https://telemost.yandex.ru/j/55"},
        {"http://zoom.us/j/1 только http", ""},
        {"https://corp.ru/page и https://x.ktalk.ru/room1 и https://zoom.us/j/2", "https://x.ktalk.ru/room1"},
        {"https://ZOOM.US/j/1", ""},
        {"https://corp.ru/webinar/42", "https://corp.ru/webinar/42"},
        {"", ""},
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(calendar::meeting_link_in_text(in), out) << in;

    Event e;
    e.location = "https://teams.microsoft.com/l/meetup-join/1";
    e.description = "https://zoom.us/j/1";
    // Both texts hold a meeting link, and the location is searched before the description.
    EXPECT_EQ(calendar::meeting_link(e), "https://teams.microsoft.com/l/meetup-join/1");
    e.url = "https://corp.ru";
    // The event's own url is returned without asking whether it belongs to a meeting service; this
    // one would not be picked out of a text.
    EXPECT_EQ(calendar::meeting_link(e), "https://corp.ru");
}

}  // namespace
