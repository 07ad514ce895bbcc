// Changing a sent meeting through the command table, against Dovecot (the
// mailbox), aiosmtpd (the attendees' way in) and Radicale (the mailbox's
// calendar): a removed attendee gets a CANCEL, the others the changed REQUEST
// with its files when they need them, the server copy moves; refusals change
// nothing. The attendee and file-recipient rules on their own.
#include <gtest/gtest.h>

#include "app/invitations/meeting_edit.hpp"
#include "app/invitations/meeting_edit_letters.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "core/calendar/events_query.hpp"
#include "tests/invitations/meeting_peers.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

// In seconds. Added to kTen it keeps the time of day: 18 May 03:33:20 UTC becomes 19 May 03:33:20
// UTC.
constexpr std::int64_t kDay = 86'400;
// "plans." and "notes!" in base64, unpadded so that they read the same in a letter.
constexpr const char* kPlan = "cGxhbnMu";
constexpr const char* kNotes = "bm90ZXMh";

// data has to be base64 already; nothing is encoded here.
json::Value file(const char* name, const char* data) {
    return json::Value{{"name", name}, {"mime", "text/plain"}, {"data", data}};
}

// The tests make a meeting with create(), edit it with the arguments from change(), and then
// compare the stored event, its file rows and the letters received. create_invite starts the
// sequence at 0, so the stored sequence equals the number of edits accepted.
class MeetingEdit : public MeetingPeers {
  protected:
    // The meeting made through create_invite, with or without its letter.
    std::string create(json::Value attendees, json::Value files, bool send = false) {
        const std::string uid = answer("create_invite", {{"title", "Бюджет"},
                                                         {"start", kTen + 3600},
                                                         {"end", kTen + 7200},
                                                         {"location", "Переговорная 3"},
                                                         {"description", ""},
                                                         {"attendees", std::move(attendees)},
                                                         {"send", send},
                                                         {"files", std::move(files)}});
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. The next line parses the answer as JSON to take off the quotes.
        EXPECT_TRUE(uid.starts_with("\"vorna-")) << uid;
        return json::Value::parse(uid).get<std::string>();
    }

    // The defaults already differ from what create() made: new title, time and place, and Ольга
    // among the attendees, written with a display name and capitals. A test that wants the
    // attendees left alone has to pass its own list.
    json::Value change(const std::string& uid, json::Value extra = json::Value::object()) {
        json::Value args = {{"accountId", kAccount},
                            {"uid", uid},
                            {"title", "Бюджет, второй заход"},
                            {"start", kTen + kDay},
                            {"end", kTen + kDay + 3600},
                            {"location", "Переговорная 5"},
                            {"description", ""},
                            {"attendees", json::Value::array({"ivan@example.org", "Ольга <OLGA@example.org>"})},
                            {"send", true}};
        // Each extra key replaces the whole default value, so lists are not merged. A key can be
        // added or overwritten but not removed, which is why the missing-uid case erases it by
        // hand.
        for (const auto& [key, value] : extra.items()) args[key] = value;
        return args;
    }

    // When the meeting is not found the failure is recorded and an empty Event is returned, so the
    // caller's comparisons still run.
    calendar::Event stored(const std::string& uid) {
        auto found = calendar::find_event_by_uid(state->store(), kAccount, uid);
        EXPECT_TRUE(found.ok() && found->has_value()) << uid;
        return found.ok() && *found ? (*found)->event : calendar::Event{};
    }

    // Sorted by name so that the expected lists do not depend on insertion order. A failed query
    // gives "?", which cannot be mistaken for a meeting without files.
    std::vector<std::string> file_names(const std::string& uid) {
        auto conn = state->store().lock();
        auto names = conn->query_rows("SELECT name FROM event_files WHERE uid = ?1 ORDER BY name", {uid},
                                      [](const store::Row& r) { return r.text(0); });
        return names.ok() ? *names : std::vector<std::string>{"?"};
    }

    // LIMIT 1 without an order picks some file, so the result is definite only while the meeting
    // has exactly one.
    std::string file_id(const std::string& uid) {
        auto conn = state->store().lock();
        auto id = conn->query_row("SELECT file_id FROM event_files WHERE uid = ?1 LIMIT 1", {uid},
                                  [](const store::Row& r) { return r.text(0); });
        return id.ok() ? *id : "";
    }

    static std::string letter_text(const json::Value& letter) { return unquoted(letter["data"].get<std::string>()); }
};

TEST_F(MeetingEdit, RemovedGetACancelTheOthersTheNewTimeAndTheServerCopyMoves) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    link_calendar();
    const std::string uid = create(json::Value::array({"ivan@example.org", "petr@example.org"}),
                                   json::Value::array({file("plan.txt", kPlan)}), true);
    const auto placed = caldav::event_server_ref(state->store(), kAccount, uid);
    ASSERT_TRUE(placed.ok() && placed->has_value()) << calendars->log();
    // The invitation is letter 0. The edit's letters are counted from here: 1 is the CANCEL and 2
    // is the changed REQUEST.
    ASSERT_EQ(received_letters(inbox).size(), 1u);
    EXPECT_NE(letter_text(received_letters(inbox)[0]).find(kPlan), std::string::npos)
        << "the invitation carries the meeting's file";

    EXPECT_EQ(answer("update_invite", change(uid)), "\"" + uid + "\"");
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 2u);
    const calendar::Event now = stored(uid);
    EXPECT_EQ(now.sequence, 1);
    EXPECT_EQ(now.start, kTen + kDay);
    EXPECT_EQ(now.attendees, (std::vector<std::string>{"ivan@example.org", "olga@example.org"}));

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1]["to"], json::Value::parse(R"(["petr@example.org"])"));
    const std::string cancel = letter_text(got[1]);
    // The CANCEL names the time the attendee knew, kTen + 3600 or 04:33:20 UTC on 18 May, but
    // carries the raised sequence 1. The new time appears only in the update.
    for (const char* part : {"method=CANCEL", "STATUS:CANCELLED", "SEQUENCE:1", "DTSTART:20330518T043320Z",
                             "mailto:petr@example.org"})
        EXPECT_NE(cancel.find(part), std::string::npos) << part << "\n" << cancel;
    EXPECT_EQ(cancel.find("mailto:ivan@example.org"), std::string::npos) << "the staying are not cancelled";

    EXPECT_EQ(got[2]["to"], json::Value::parse(R"(["ivan@example.org","olga@example.org"])"));
    const std::string update = letter_text(got[2]);
    // The file goes along because olga is new to the meeting. It travels in the one letter
    // addressed to both, so ivan receives it again.
    for (const char* part : {"method=REQUEST", "SEQUENCE:1", "DTSTART:20330519T033320Z",
                             "RSVP=TRUE:mailto:olga@example.org", kPlan})
        EXPECT_NE(update.find(part), std::string::npos) << part << "\n" << update;

    // Fetched from the href noted before the edit: the change overwrites the same resource instead
    // of creating another.
    auto on_server = runtime.block_on(caldav::caldav_get_event(client(), (*placed)->href));
    ASSERT_TRUE(on_server.ok()) << calendars->log();
    EXPECT_NE(on_server->text.find("DTSTART:20330519T033320Z"), std::string::npos) << on_server->text;
    const auto moved = caldav::event_server_ref(state->store(), kAccount, uid);
    ASSERT_TRUE(moved.ok() && moved->has_value());
    EXPECT_NE((*moved)->etag, (*placed)->etag) << "the new entity tag is kept for the next change";
}

TEST_F(MeetingEdit, ACopyTheServerRefusesIsLoggedAndTheLettersStillGo) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    link_calendar();
    const std::string uid = create(json::Value::array({"ivan@example.org"}), json::Value::array());
    const auto placed = caldav::event_server_ref(state->store(), kAccount, uid);
    ASSERT_TRUE(placed.ok() && placed->has_value()) << calendars->log();
    // Changed on another device meanwhile: the stored entity tag is no longer the server's.
    auto theirs = runtime.block_on(caldav::caldav_get_event(client(), (*placed)->href));
    ASSERT_TRUE(theirs.ok());
    std::string moved = theirs->text;
    // Nine is the length of "LOCATION:", so the place becomes "Зал Переговорная 3". If the text
    // had no such property, find would give npos and replace would throw.
    moved.replace(moved.find("LOCATION:"), 9, "LOCATION:Зал ");
    // Written with the entity tag just fetched, so the server takes it and moves on to a new one.
    // The tag in the local store is stale from here on.
    ASSERT_TRUE(runtime.block_on(caldav::caldav_put_event(client(), (*placed)->href, moved, theirs->etag)).ok());

    // Started after the set-up so that the single expected line can come only from the edit.
    LogCapture log("calendar");
    EXPECT_EQ(answer("update_invite", change(uid)), "\"" + uid + "\"");
    EXPECT_EQ(stored(uid).sequence, 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("календарь: встреча " + uid + " не обновлена в календаре провайдера: "),
              std::string::npos)
        << log.lines()[0];
    // The reference keeps the old href and the old entity tag, because the server's newer version
    // was not taken over.
    EXPECT_EQ(caldav::event_server_ref(state->store(), kAccount, uid)->value(), **placed);
    const auto got = received_letters(inbox);
    // create() was called without sending, so this one letter is the update itself.
    ASSERT_EQ(got.size(), 1u) << "the change reaches the attendees all the same";
    EXPECT_NE(letter_text(got[0]).find("SEQUENCE:1"), std::string::npos);
}

TEST_F(MeetingEdit, TheFilesGoOutOnlyToThoseWhoNeedThem) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    const std::string uid = create(json::Value::array({"ivan@example.org"}),
                                   json::Value::array({file("plan.txt", kPlan)}));
    // This id stays valid through the third case. The fourth gives files without a kept list,
    // which drops the old rows, so the id must not be used after that.
    const std::string kept = file_id(uid);
    // The cases run in order on one meeting, each starting from what the previous one left. The
    // last counts as having a newcomer only because the four before it keep ivan as the sole
    // attendee.
    const struct {
        json::Value extra;
        std::vector<std::string> files;  // stored afterwards
        bool attached;                   // the update carries the meeting's files
    } cases[] = {
        // Only the time changes: nobody new, no file change.
        {json::Value{{"attendees", json::Value::array({"ivan@example.org"})}}, {"plan.txt"}, false},
        // The kept list as it is changes nothing either.
        {json::Value{{"attendees", json::Value::array({"ivan@example.org"})},
                     {"keepFileIds", json::Value::array({kept})}},
         {"plan.txt"}, false},
        // A file added goes to everybody, with the kept one.
        {json::Value{{"attendees", json::Value::array({"ivan@example.org"})},
                     {"keepFileIds", json::Value::array({kept})},
                     {"files", json::Value::array({file("notes.txt", kNotes)})}},
         {"notes.txt", "plan.txt"}, true},
        // Files given without a kept list: only the new ones stay.
        {json::Value{{"attendees", json::Value::array({"ivan@example.org"})},
                     {"files", json::Value::array({file("plan.txt", kPlan)})}},
         {"plan.txt"}, true},
        // A newcomer gets the files though nothing changed about them.
        {json::Value{}, {"plan.txt"}, true},
    };
    std::size_t letters = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(answer("update_invite", change(uid, c.extra)), "\"" + uid + "\"") << c.extra.dump();
        EXPECT_EQ(file_names(uid), c.files) << c.extra.dump();
        const auto got = received_letters(inbox);
        // Exactly one more letter per case: those who need the files and those who don't are not
        // written to separately.
        ASSERT_EQ(got.size(), ++letters) << c.extra.dump();
        EXPECT_EQ(letter_text(got.back()).find("plan.txt") != std::string::npos, c.attached) << c.extra.dump();
    }
    // An empty files list is not the same as no files key: the first case above leaves the key out
    // and keeps plan.txt, while the empty list here removes it.
    json::Value none = change(uid, {{"files", json::Value::array()}, {"send", false}});
    ASSERT_EQ(answer("update_invite", none), "\"" + uid + "\"");
    EXPECT_TRUE(file_names(uid).empty()) << "an empty list without kept ids drops every file";
    EXPECT_EQ(received_letters(inbox).size(), letters) << "nothing is sent when sending is off";
    // Five cases and the edit without sending make 6. An edit raises the sequence even when no
    // letter goes out.
    EXPECT_EQ(stored(uid).sequence, static_cast<int>(std::size(cases)) + 1);
}

TEST_F(MeetingEdit, RefusalsChangeNothing) {
    const std::string uid = create(json::Value::array({"ivan@example.org"}), json::Value::array({file("a", kPlan)}));
    {
        // The inner block gives the connection back before the first command runs.
        calendar::Event theirs;
        theirs.uid = "theirs";
        theirs.summary = "Чужая";
        // A stranger's meeting held in the user's own mailbox, so the lookup succeeds and the
        // refusal comes from the organiser check.
        theirs.organizer = "Boss@Example.org";
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO events (account_id, uid, data, start, end_at, status, sequence, "
                                  "response) VALUES (?1, 'theirs', ?2, 0, 1, 'confirmed', 0, 'accepted')",
                                  {kAccount, theirs.to_json()})
                        .ok());
    }
    // Two limits with different messages: eleven files sent at once break the limit on the request
    // itself, while ten_more passes that one and breaks the meeting's limit together with the one
    // kept file, 10 + 1 = 11.
    json::Value eleven = json::Value::array();
    for (int i = 0; i < 11; ++i) eleven.push_back(file("f.txt", kPlan));
    json::Value ten_more = json::Value::array();
    for (int i = 0; i < 10; ++i) ten_more.push_back(file("f.txt", kPlan));
    json::Value no_uid = change(uid);
    no_uid.erase("uid");
    // The answers are compared by their beginning. For the missing uid and the fractional start,
    // any error will do.
    const struct {
        json::Value args;
        const char* answer;  // the error's beginning
    } cases[] = {
        {change("nothing"), "error: не найдено: встреча"},
        {change("theirs"), "error: чаты: изменить встречу может только организатор"},
        {change(uid, {{"keepFileIds", json::Value::array({"gone"})}}),
         "error: список файлов встречи устарел — откройте её снова"},
        {change(uid, {{"files", ten_more}, {"keepFileIds", json::Value::array({file_id(uid)})}}),
         "error: во встрече допускается до 10 файлов суммарным размером до 20 МБ"},
        {change(uid, {{"files", eleven}}), "error: к одной встрече можно добавить не более 10 файлов"},
        {no_uid, "error: "},
        {change(uid, {{"start", 1.5}}), "error: "},
    };
    for (const auto& c : cases) {
        const auto got = answer("update_invite", c.args);
        EXPECT_TRUE(got.starts_with(c.answer)) << got << "\n" << c.args.dump();
    }
    // An accepted edit would have raised the sequence to 1, so 0 shows that none of the cases got
    // as far as storing.
    EXPECT_EQ(stored(uid).sequence, 0);
    EXPECT_EQ(stored("theirs").sequence, 0);
    EXPECT_EQ(file_names(uid), std::vector<std::string>{"a"});
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u) << "only the creation's";
}

TEST_F(MeetingEdit, TheUsersOtherMailboxAmongTheAttendeesHoldsTheChangedMeeting) {
    add_account("custom:second@example.org", "second@example.org");
    const std::string uid = create(json::Value::array({"ivan@example.org"}), json::Value::array());
    const json::Value both = json::Value::array({"ivan@example.org", "Second@Example.org"});
    // Two edits on purpose: the first adds the second mailbox and so creates its copy, the second
    // moves the start by another day and has to reach the copy that now exists.
    ASSERT_EQ(answer("update_invite", change(uid, {{"attendees", both}, {"send", false}})), "\"" + uid + "\"");
    ASSERT_EQ(answer("update_invite", change(uid, {{"attendees", both}, {"send", false}, {"start", kTen + 2 * kDay}})),
              "\"" + uid + "\"");
    auto other = calendar::find_event_by_uid(state->store(), "custom:second@example.org", uid);
    ASSERT_TRUE(other.ok() && other->has_value());
    EXPECT_EQ((*other)->event.start, kTen + 2 * kDay) << "a copy already there is changed too";
    // The new copy takes over the meeting's own sequence instead of starting at 0, so after two
    // edits both stand at 2.
    EXPECT_EQ((*other)->event.sequence, 2);
    EXPECT_EQ((*other)->response, "accepted");
}

TEST(MeetingEditParts, WhoIsRemovedAndWhoGetsTheFiles) {
    const std::vector<std::string> before = {"ivan@x.ru", "Me@X.ru", "Пётр <PETR@x.ru>"};
    EXPECT_EQ(invitations::removed_attendees(before, {"Иван <IVAN@X.RU>"}, "me@x.ru"),
              std::vector<std::string>{"petr@x.ru"});
    // One entry may hold several addresses separated by commas, and each counts as staying.
    EXPECT_TRUE(invitations::removed_attendees(before, {"ivan@x.ru, petr@x.ru"}, "me@x.ru").empty());
    EXPECT_EQ(invitations::removed_attendees(before, {}, "me@x.ru"),
              (std::vector<std::string>{"ivan@x.ru", "petr@x.ru"}));

    const std::vector<std::string> after = {"ivan@x.ru", "olga@x.ru"};
    // The first argument says whether the files changed. If not, only addresses absent from the
    // earlier list get them; if so, the whole new list does. With nobody before, everybody is new.
    EXPECT_EQ(invitations::file_recipients(false, {"IVAN@x.ru"}, after), std::vector<std::string>{"olga@x.ru"});
    EXPECT_EQ(invitations::file_recipients(true, {"ivan@x.ru"}, after), after);
    EXPECT_EQ(invitations::file_recipients(false, {}, after), after);

    calendar::Event stored;
    stored.uid = "vorna-1";
    stored.organizer = "me@x.ru";
    stored.sequence = 4;
    stored.rrule = "FREQ=WEEKLY";
    stored.conference = "room";
    // ivan stays, so his reply is kept with its original spelling although the attendee list
    // writes him in lower case. petr leaves the list and his reply goes with him.
    stored.replies = {{"IVAN@x.ru", "accepted"}, {"petr@x.ru", "declined"}};
    // A field left unset and a field set to blank mean different things: conference is not set
    // here and keeps "room", while the blank rrule removes the weekly rule. With an empty
    // conference_url, the url is taken from the location, which is itself a link.
    invitations::MeetingChange blank;
    blank.rrule = "  ";
    blank.conference_url = "";
    blank.description = "Повестка";
    blank.location = "https://ktalk.ru/room";
    const auto e = invitations::changed_meeting(stored, blank, {"ivan@x.ru"});
    EXPECT_EQ(e.sequence, 5);
    EXPECT_EQ(e.rrule, "") << "a blank rule clears the recurrence";
    EXPECT_EQ(e.conference, "room") << "an absent conference stays";
    EXPECT_EQ(e.url, "https://ktalk.ru/room") << "an empty conference link counts as none";
    EXPECT_EQ(e.replies, (std::vector<std::pair<std::string, std::string>>{{"IVAN@x.ru", "accepted"}}));
    EXPECT_EQ(e.organizer, "me@x.ru");
    EXPECT_EQ(e.method, "REQUEST");

    invitations::MeetingChangeLetters letters;
    letters.stored = stored;
    letters.stored.summary = "Бюджет";
    letters.edited = e;
    // changed_meeting has just cleared the rule, so it is put back here for the update's "каждую
    // неделю".
    letters.edited.rrule = "FREQ=WEEKLY";
    letters.removed = {"petr@x.ru"};
    // Different from the stored summary, so the texts show which one each letter uses: the removal
    // names the meeting as the attendee knew it, the update uses the new title.
    letters.title = "Бюджет 2";
    letters.start = kTen;
    letters.location = "Зал";
    letters.conference_url = "https://ktalk.ru/room";
    const auto removal = invitations::removal_letter(letters, kTen);
    EXPECT_EQ(removal.subject, "Отменено для вас: Бюджет");
    EXPECT_EQ(removal.body, "Вас больше нет среди участников встречи «Бюджет».");
    const auto update = invitations::update_letter(letters, kTen);
    // kTen is 03:33:20 UTC, which is 06:33 in Moscow; the seconds are dropped.
    EXPECT_EQ(update.subject, "Изменено: Бюджет 2 — 18.05.2033, 06:33");
    EXPECT_EQ(update.body,
              "Встреча «Бюджет 2» изменена — 18.05.2033, 06:33 (МСК), каждую неделю.\nМесто: Зал\n\n"
              "Конференция «Ворна»: в «Ворна Корданте» — кнопка «Подключиться» во встрече.\n"
              "Без «Ворна Корданта» — по ссылке: https://ktalk.ru/room\n"
              "Вход — кодом, который придёт на адрес этого приглашения.");
}

}  // namespace
}  // namespace vrk::test
