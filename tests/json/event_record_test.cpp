// The calendar event record: its stored JSON form is searched as text, so the
// bytes matter, and reading is strict about types, duplicates and what is required.
#include <gtest/gtest.h>

#include "core/calendar/event.hpp"

using vrk::calendar::Event;

namespace {

// All 22 keys are written even when their values are empty, in the order the array form also uses.
// Reordering, renaming or dropping a key changes this text and breaks the comparison.
constexpr const char* kEmptyEvent =
    R"({"uid":"","summary":"","start":0,"end":0,"allDay":false,"location":"","description":"","url":"",)"
    R"("organizer":"","organizerName":"","attendees":[],"replies":[],"sequence":0,"status":"","method":"",)"
    R"("rawStart":"","rawEnd":"","rrule":"","exdates":[],"recurrenceId":0,"conference":"","private":false})";

// Leaves out the eight keys that may be absent: replies, rawStart, rawEnd, rrule, exdates,
// recurrenceId, conference and private. The refusal cases below edit this text by exact match, so
// its spelling and spacing matter to them too.
constexpr const char* kRequiredOnly =
    R"({"uid":"u","summary":"s","start":1,"end":2,"allDay":true,"location":"","description":"","url":"",)"
    R"("organizer":"o@x.ru","organizerName":"","attendees":["a@x.ru"],"sequence":0,"status":"confirmed","method":"REQUEST"})";

// The values are picked to strain the writer and the reader: a time before 1970, quotes, a
// newline, a tab, a control byte, a backslash and Cyrillic text. Location, url and the organizer
// stay empty, so empty and filled fields travel together.
Event full_event() {
    Event e;
    e.uid = "vorna-1";
    e.summary = "Планёрка \"Бюджет\"";
    e.start = -86400;
    e.end = 3600;
    e.description = "Строка 1\nСтрока\t2\x01\\";
    e.attendees = {"a@x.ru", "b@x.ru"};
    e.replies = {{"a@x.ru", "accepted"}};
    e.sequence = 3;
    e.status = "confirmed";
    e.method = "REQUEST";
    e.rrule = "FREQ=WEEKLY";
    e.exdates = {-5, 1700000000};
    e.recurrence_id = 0;
    e.conference = "!room:server";
    e.is_private = true;
    return e;
}

TEST(EventRecord, EmptyEventWritesAllKeysCompactly) { EXPECT_EQ(Event{}.to_json(), kEmptyEvent); }

// Checks the record twice, once as a value and once by writing it again. The second write would
// show a difference in the bytes that comparing the two events does not.
TEST(EventRecord, RoundTripsByteExactly) {
    const Event e = full_event();
    const std::string text = e.to_json();
    auto back = Event::from_json(text);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, e);
    EXPECT_EQ(back->to_json(), text);
    // The forms the store's text searches rely on.
    EXPECT_NE(text.find(R"("description":"Строка 1\nСтрока\t2\u0001\\")"), std::string::npos);
    // Quotes inside text are escaped while Cyrillic stays as plain UTF-8, so a search for a
    // Russian word can match the stored text directly.
    EXPECT_NE(text.find(R"("summary":"Планёрка \"Бюджет\"")"), std::string::npos);
    EXPECT_NE(text.find(R"("recurrenceId":0,"conference")"), std::string::npos);
    EXPECT_NE(text.find(R"("rrule":"F)"), std::string::npos);
    EXPECT_NE(text.find(R"("replies":[["a@x.ru","accepted"]])"), std::string::npos);
    // The search for a space starts at exdates because the description before it holds one of its
    // own. From there to the end no value contains a space, so a hit could only be padding between
    // numbers or keys.
    EXPECT_EQ(text.find(' ', text.find("\"exdates\"")), std::string::npos);
}

// The whitespace added after the closing brace must be accepted. The same place holding a letter
// is refused in the trailing garbage case below.
TEST(EventRecord, MissingOptionalKeysTakeTheirDefaults) {
    auto e = Event::from_json(std::string(kRequiredOnly) + " \n\t");
    ASSERT_TRUE(e.ok()) << e.error().text();
    EXPECT_TRUE(e->replies.empty());
    EXPECT_TRUE(e->exdates.empty());
    EXPECT_EQ(e->recurrence_id, 0);
    EXPECT_FALSE(e->is_private);
    EXPECT_EQ(e->rrule, "");
}

TEST(EventRecord, RefusesWhatIsNotAnEvent) {
    const std::string base = kRequiredOnly;
    // Changes the first match only. If the fragment is not in the base text, find gives npos and
    // std::string::replace throws, so a mistyped case fails instead of passing an unchanged record
    // to the reader.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = base;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string text;
        // A fragment that the error text must contain, mostly the key at fault, so that a refusal
        // for some other reason does not count.
        const char* names;
    };
    // Each case spoils one thing in a record that is otherwise accepted. The large start is 2^63,
    // one more than a signed 64-bit integer holds. A reply must be exactly a pair, so one string
    // and three strings are both refused. The 130 nested arrays sit under a key the event does not
    // know, which shows that the depth limit also covers values that are skipped.
    const std::vector<Case> cases = {
        {"missing required key", replace(R"("organizerName":"",)", ""), "organizerName"},
        {"null text", replace(R"("location":"")", R"("location":null)"), "location"},
        {"fractional start", replace(R"("start":1)", R"("start":1.5)"), "start"},
        {"start as string", replace(R"("start":1)", R"("start":"1")"), "start"},
        {"too large", replace(R"("start":1)", R"("start":9223372036854775808)"), "start"},
        {"one-string reply", replace(R"("sequence")", R"("replies":[["a"]],"sequence")"), "replies"},
        {"three-string reply", replace(R"("sequence")", R"("replies":[["a","b","c"]],"sequence")"), "replies"},
        {"duplicate key", replace(R"("uid":"u")", R"("uid":"u","uid":"v")"), "uid"},
        {"trailing garbage", base + "x", "expected end of input at line 1 column"},
        {"not an object", "\"event\"", "expected"},
        {"deep nesting", replace(R"("url":"")", R"("url":"","x":)" + std::string(130, '[') + std::string(130, ']')),
         "recursion"},
    };
    for (const auto& c : cases) {
        auto e = Event::from_json(c.text);
        ASSERT_FALSE(e.ok()) << c.what;
        EXPECT_NE(e.error().text().find(c.names), std::string::npos) << c.what << ": " << e.error().text();
        EXPECT_TRUE(e.error().text().starts_with("json: ")) << c.what;
    }
}

// Position 1 is just after the opening brace, so the unknown key comes before the known ones. Its
// value mixes an object, an array, a fraction and a null, and the reader has to step over all of
// it to reach uid.
TEST(EventRecord, UnknownKeysAreSkippedAndNotWrittenBack) {
    std::string text = kRequiredOnly;
    text.insert(1, R"("laterVersion":{"a":[1,2.5,null]},)");
    auto e = Event::from_json(text);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e->to_json().find("laterVersion"), std::string::npos);
}

// In this form position alone decides the field. Fifteen elements reach as far as method, the last
// required one, and the seven after it take their defaults. With 22 fields, 11 elements are too
// few and 23 too many. Both errors name the column of the closing bracket, 37 and 81, so the extra
// element is read before the length is refused.
TEST(EventRecord, ArrayFormFillsFieldsInOrder) {
    auto fifteen = Event::from_json(
        R"(["u","s",1,2,false,"","","","","",[],[],4,"confirmed","LOCAL"])");
    ASSERT_TRUE(fifteen.ok()) << fifteen.error().text();
    EXPECT_EQ(fifteen->sequence, 4);
    EXPECT_EQ(fifteen->method, "LOCAL");
    EXPECT_EQ(fifteen->conference, "");

    auto eleven = Event::from_json(R"(["u","s",1,2,false,"","","","","",[]])");
    ASSERT_FALSE(eleven.ok());  // `replies` may be missing, `sequence` may not
    EXPECT_EQ(eleven.error().text(),
              "json: invalid length 11, expected struct Event with 22 elements at line 1 column 37");

    auto too_long = Event::from_json(std::string("[") + R"("u","s",1,2,false,"","","","","",[],[],4,"c","M",)" +
                                     R"("","","",[],0,"",false,"extra"])");
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error().text(), "json: invalid length 23, expected fewer elements in array at line 1 column 81");
}

}  // namespace
