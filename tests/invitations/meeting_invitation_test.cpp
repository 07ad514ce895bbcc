// Inviting to a new meeting through the command table, against Dovecot (the
// mailbox), aiosmtpd (the attendees' way in) and Radicale (the mailbox's
// calendar): the meeting stored and on the server, the attendees' REQUEST,
// and the refusals; the attendee list and the uid rule on their own.
#include <gtest/gtest.h>

#include "app/invitations/meeting_invitation.hpp"
#include "app/invitations/meeting_materials.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event.hpp"
#include "tests/invitations/meeting_peers.hpp"

namespace vrk::test {
namespace {

namespace caldav = calendar::caldav;

class MeetingInvitation : public MeetingPeers {
  protected:
    // The attendees cover the awkward forms at once: two addresses in one entry, a display name
    // with capitals, the mailbox's own address, and text with no address in it. Keys in extra
    // replace the defaults whole.
    static json::Value meeting(json::Value extra = json::Value::object()) {
        json::Value args = {{"title", "Бюджет"},
                            {"start", kTen + 3600},
                            {"end", kTen + 7200},
                            {"location", "Переговорная 3"},
                            {"description", ""},
                            {"attendees", json::Value::array({"Иван <IVAN@example.org>, petr@example.org",
                                                              "Letters@Example.org", "без адреса"})},
                            {"send", true}};
        for (const auto& [key, value] : extra.items()) args[key] = value;
        return args;
    }
};

TEST_F(MeetingInvitation, TheMeetingIsStoredPlacedOnTheServerAndTheAttendeesGetARequest) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    link_calendar();

    // The given uid is trimmed and then kept, because it begins with "vorna-"; the answer is the
    // uid as a quoted JSON string.
    EXPECT_EQ(answer("create_invite", meeting({{"uid", " vorna-b@example.org "}})), R"("vorna-b@example.org")");
    const auto placed = caldav::event_server_ref(state->store(), kAccount, "vorna-b@example.org");
    ASSERT_TRUE(placed.ok() && placed->has_value()) << calendars->log();
    EXPECT_EQ(dav_status(client(), "GET", (*placed)->href), 200);
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE response = 'accepted'"), 1);
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 1u);
    // From the four entries' worth of input only two addresses are left: the mailbox's own is not
    // written to, and the text without an address is dropped without an error.
    EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["ivan@example.org","petr@example.org"])"));
    const std::string data = unquoted(got[0]["data"].get<std::string>());
    // The mailbox's own address still appears in the calendar data although it gets no letter. The
    // start is kTen + 3600, which is 04:33:20 UTC.
    for (const char* part : {"method=REQUEST", "METHOD:REQUEST", "UID:vorna-b@example.org", "SEQUENCE:0",
                             "DTSTART:20330518T043320Z", "mailto:letters@example.org",
                             "RSVP=TRUE:mailto:ivan@example.org", "RSVP=TRUE:mailto:petr@example.org"})
        EXPECT_NE(data.find(part), std::string::npos) << part << "\n" << data;
}

// Two separate reasons for silence: sending is switched off, or the only attendee is the mailbox
// itself. The meeting is stored in both cases.
TEST_F(MeetingInvitation, WithoutSendingOrInviteesNoLetterGoesOut) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    EXPECT_TRUE(answer("create_invite", meeting({{"send", false}})).starts_with("\"vorna-"));
    EXPECT_TRUE(answer("create_invite", meeting({{"attendees", json::Value::array({"letters@example.org"})}}))
                    .starts_with("\"vorna-"));
    EXPECT_EQ(count("SELECT count(*) FROM events"), 2);
    EXPECT_TRUE(received_letters(inbox).empty());
}

TEST_F(MeetingInvitation, TheUsersOtherMailboxAmongTheAttendeesHoldsTheMeetingAsAccepted) {
    add_account("custom:second@example.org", "second@example.org");
    const json::Value attendees = json::Value::array({"ivan@example.org", "Second@Example.org"});
    const auto first = meeting({{"uid", "vorna-both"}, {"attendees", attendees}, {"send", false}});
    ASSERT_EQ(answer("create_invite", first), R"("vorna-both")");
    auto other = calendar::find_event_by_uid(state->store(), "custom:second@example.org", "vorna-both");
    ASSERT_TRUE(other.ok() && other->has_value());
    EXPECT_EQ((*other)->response, "accepted");
    // The second mailbox belongs to the same user, so its acceptance is recorded at once, in lower
    // case, in both rows and without any reply letter.
    const std::vector<std::pair<std::string, std::string>> replies{{"second@example.org", "accepted"}};
    EXPECT_EQ((*other)->event.replies, replies);
    auto own = calendar::find_event_by_uid(state->store(), kAccount, "vorna-both");
    ASSERT_TRUE(own.ok() && own->has_value());
    EXPECT_EQ((*own)->event.replies, replies);

    // The same uid again replaces the organiser's row; the guest's row stays.
    ASSERT_EQ(answer("create_invite", meeting({{"uid", "vorna-both"}, {"title", "Бюджет 2"}, {"attendees", attendees},
                                               {"send", false}})),
              R"("vorna-both")");
    other = calendar::find_event_by_uid(state->store(), "custom:second@example.org", "vorna-both");
    own = calendar::find_event_by_uid(state->store(), kAccount, "vorna-both");
    // The guest's copy keeps the first title. Creating again with the same uid does not carry
    // changes over to other mailboxes; update_invite does that.
    EXPECT_EQ((*other)->event.summary, "Бюджет");
    EXPECT_EQ((*own)->event.summary, "Бюджет 2");
}

// A calendar server that delivers invitations itself: once it holds the
// meeting, only the files go out, in a letter of their own.
TEST_F(MeetingInvitation, AServerThatDeliversInvitationsLeavesOnlyTheFilesToSend) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through_port(*sending, smtp.port());
    // The address names the provider (in its user part) and still reaches Radicale.
    std::string address = calendars->url();
    // Inserted right after "//", the name becomes the user part of the address, so the host and
    // port stay those of the local Radicale.
    address.insert(address.find("//") + 2, "yandex@");
    link_calendar(address);
    const json::Value file =
        json::Value::array({json::Value{{"name", "plan.txt"}, {"mime", "text/plain"}, {"data", "eA=="}}});
    ASSERT_TRUE(answer("create_invite", meeting()).starts_with("\"vorna-"));
    EXPECT_TRUE(received_letters(inbox).empty()) << "no files, no letter";
    // This second meeting is the one with a file, so the single letter found below belongs to it.
    const std::string uid = answer("create_invite", meeting({{"files", file}}));
    ASSERT_TRUE(uid.starts_with("\"vorna-")) << uid;
    const auto placed = caldav::event_server_ref(state->store(), kAccount, json::Value::parse(uid).get<std::string>());
    ASSERT_TRUE(placed.ok() && placed->has_value()) << calendars->log();

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["ivan@example.org","petr@example.org"])"));
    const std::string data = unquoted(got[0]["data"].get<std::string>());
    EXPECT_NE(data.find("plan.txt"), std::string::npos) << data;
    // The letter must not carry calendar data, since the attendees would then get a second
    // invitation beside the server's own.
    EXPECT_EQ(data.find("text/calendar"), std::string::npos) << data;
}

TEST_F(MeetingInvitation, RefusalsStoreAndSendNothing) {
    // A missing location is refused, so the key has to be present; meeting() can only overwrite
    // keys, hence the erase.
    json::Value no_location = meeting();
    no_location.erase("location");
    // Numbers are not converted: 1.5 and the string "2000000000" are both refused as a start. A
    // file needs its mime key, "eA=" is base64 with a padding sign missing, and a slash is not
    // allowed in a file name. The conference is refused because no organisation server is
    // connected.
    const struct {
        json::Value args;
        const char* answer;  // the error's beginning
    } cases[] = {
        {no_location, "error: "},
        {meeting({{"start", 1.5}}), "error: "},
        {meeting({{"start", "2000000000"}}), "error: "},
        {meeting({{"files", json::Value::array({json::Value{{"name", "a.txt"}, {"data", "eA=="}}})}}),
         "error: "},
        {meeting({{"files", json::Value::array({json::Value{{"name", "a.txt"}, {"mime", "text/plain"},
                                                            {"data", "eA="}}})}}),
         "error: файл не прочитался: "},
        {meeting({{"files", json::Value::array({json::Value{{"name", "a/b.txt"}, {"mime", "text/plain"},
                                                            {"data", "eA=="}}})}}),
         "error: неверное имя файла во вложениях встречи"},
        {meeting({{"conference", "vorna"}}),
         "error: чаты: конференция «Ворна» недоступна: нет подключения к серверу организации"},
    };
    for (const auto& c : cases) {
        const auto got = answer("create_invite", c.args);
        EXPECT_TRUE(got.starts_with(c.answer)) << got << "\n" << c.args.dump();
    }
    // Refusals that come from the files or the conference leave no half-made meeting behind
    // either.
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0);
    EXPECT_TRUE(shell.payloads("proposals-updated").empty());
}

TEST(MeetingInvitationParts, AttendeesAreDistinctLowerCaseAndTheUidOursOrNew) {
    EXPECT_EQ(invitations::invited_addresses({"Иван <IVAN@x.ru>, b@y.ru", "ivan@x.ru", "Me@X.ru", "нет"}, "me@x.ru"),
              (std::vector<std::string>{"ivan@x.ru", "b@y.ru"}));
    mail::AccountSummary me;
    me.email = "me@x.ru";
    // A given uid is kept, after trimming, if it begins with "vorna-", has no space inside and is
    // not too long: 6 + 194 = 200 characters is already refused. Otherwise a new one is built from
    // the number passed in and the mailbox's domain, here 7 and x.ru. An unusable uid is replaced
    // quietly, not reported.
    const struct {
        std::optional<std::string> given;
        const char* uid;
    } cases[] = {
        {std::nullopt, "vorna-7@x.ru"},
        {"vorna-a", "vorna-a"},
        {"  vorna-a  ", "vorna-a"},
        {"vorna-", "vorna-"},
        {"vorna- a", "vorna-7@x.ru"},
        {"other-a", "vorna-7@x.ru"},
        {"vorna-" + std::string(194, 'a'), "vorna-7@x.ru"},
    };
    for (const auto& c : cases) {
        invitations::InvitationRequest request;
        request.uid = c.given;
        EXPECT_EQ(invitations::invitation_event(request, me, 7).uid, c.uid) << c.given.value_or("-");
    }
    // With no location given, the conference link fills both location and url. The description is
    // only a space, which counts as empty, so the text begins directly with the conference
    // section.
    invitations::InvitationRequest linked;
    linked.conference_url = "https://meet.x.ru/1";
    linked.description = " ";
    const auto e = invitations::invitation_event(linked, me, 7);
    EXPECT_EQ(e.location, "https://meet.x.ru/1");
    EXPECT_EQ(e.url, "https://meet.x.ru/1");
    EXPECT_TRUE(e.description.starts_with("Конференция «Ворна».\n")) << e.description;

    invitations::InvitationRequest budget;
    budget.title = "Бюджет";
    budget.start = kTen + 3600;
    budget.location = "Переговорная 3";
    budget.attendees = {"a@y.ru", "b@y.ru"};
    const auto letter = invitations::invitation_letter(budget, invitations::invitation_event(budget, me, 7), me, kTen);
    EXPECT_EQ(letter.to, "a@y.ru, b@y.ru");
    // kTen + 3600 is 04:33 UTC, shown as 07:33 Moscow time. The subject leaves out the time zone
    // and the body names it.
    EXPECT_EQ(letter.subject, "Приглашение: Бюджет — 18.05.2033, 07:33");
    EXPECT_EQ(letter.body, "Приглашаю на встречу «Бюджет» — 18.05.2033, 07:33 (МСК).\nМесто: Переговорная 3");

    // The flag changes only the subject; the recipients, the body and the attachments are the same
    // for new and for updated files.
    for (const bool updated : {false, true}) {
        const auto files = invitations::meeting_materials_letter(
            {{{"b.pdf", "application/pdf", "YQ=="}, {"a.txt", "text/plain", "Yg=="}},
             {"a@y.ru", "b@y.ru", "c@y.ru"},
             "Бюджет",
             "18.05.2033, 07:33",
             updated});
        EXPECT_EQ(files.to, "a@y.ru, b@y.ru, c@y.ru");
        EXPECT_EQ(files.subject, std::string(updated ? "Материалы к встрече обновлены: " : "Материалы к встрече: ") +
                                     "Бюджет — 18.05.2033, 07:33");
        EXPECT_EQ(files.body, "Файлы к встрече «Бюджет» (18.05.2033, 07:33, МСК) — во вложении. Приглашение в "
                              "календарь приходит отдельным письмом.");
        ASSERT_EQ(files.attachments.size(), 2u);
        // Attachments keep the order they were given in: b.pdf stays ahead of a.txt.
        EXPECT_EQ(files.attachments[0].name, "b.pdf");
        EXPECT_FALSE(files.calendar);
    }
}

}  // namespace
}  // namespace vrk::test
