// The proposal commands as the page calls them over a real store: proposing
// from a letter (added, repeated, already in the calendar, refused), the list
// with its JSON form and mailbox filter, accepting into the calendar or onto
// the board, declining, resetting, and the announcement each change makes.
// Accepting's upload to the calendar is tests/calendar/event_upload_test.cpp's.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/time/unix_time.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::test {
namespace {

// Calls the proposal commands by name, as the page does, and checks three things after them: the
// answer, the rows left in the store and the number of announcements. Proposals come either from
// propose_from_message or from seed, which writes a waiting row directly and so announces nothing.
// Accepting, declining or resetting then moves a row out of the waiting state, and the list shows
// just the waiting ones. Event counts run on through a test, so an expected number covers all the
// calls made before it.
constexpr std::int64_t kStart = 2'000'000'000;  // 03:33:20 UTC, 18 May 2033: still ahead

class ProposalCommands : public ::testing::Test {
  protected:
    // The commands work on the state handed over here, which is built on the fixture's own store,
    // so the SQL in the tests sees what the commands wrote.
    ProposalCommands() { app.managed().manage(state); }

    json::Value call(std::string name, json::Value args = json::Value::object()) {
        return answered(app, std::move(name), std::move(args));
    }
    std::string failure(std::string name, json::Value args) {
        return refused(app, std::move(name), std::move(args));
    }
    // The announcement carries no data, so one with a payload other than null is not counted and
    // would show up as a missing one.
    std::size_t announced() {
        std::size_t n = 0;
        for (const auto& [event, payload] : app.shell().events())
            n += event == "proposals-updated" && payload == "null";
        return n;
    }
    // The namespace is spelled out because inside the class the bare name would find this member
    // instead of the helper.
    std::int64_t scalar(const std::string& sql) { return test::scalar(mail.store(), sql); }
    std::string text(const std::string& sql) {
        auto conn = mail.store().lock();
        return test::scalar<std::string>(*conn, sql);
    }
    // A waiting proposal as a finder leaves it.
    std::int64_t seed(const std::string& kind, const std::string& title, std::int64_t start, bool has_time = false,
                      const std::string& who = "", std::optional<std::int64_t> letter = std::nullopt,
                      const std::string& source = "model", const std::string& account = "a1") {
        // Status and dated are left to the table's defaults, which make the row new and dated. The
        // fingerprint is built from the title, so rows meant to be distinct need different titles.
        auto conn = mail.store().lock();
        auto done = conn->execute(
            "INSERT INTO proposals (fingerprint, account_id, message_id, kind, quote, title, "
            "start, has_time, who, "
            "source, created_at, origin_ref, origin_title) VALUES (?1, ?2, ?3, ?4, 'цитата', ?5, "
            "?6, ?7, ?8, ?9, ?10, "
            "'ref', 'Созвон отдела')",
            {"fp-" + title, account, letter, kind, title, start, has_time ? 1 : 0, who, source,
             time::unix_seconds_now()});
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that has to return an id.
        EXPECT_TRUE(done.ok()) << done.error().text();
        // Read while the connection is still held, so no other insert can come in between and
        // change the answer.
        return conn->last_insert_rowid();
    }
    // A null response stands for a user who gave none; the command then picks the event's answer
    // or the task's kind by itself.
    json::Value accept(std::int64_t id, const std::string& title, std::int64_t start, bool has_time,
                       json::Value response = nullptr) {
        return call("accept_proposal",
                    {{"id", id}, {"title", title}, {"start", start}, {"hasTime", has_time}, {"response", response}});
    }

    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    TestApp app{commands::application_commands()};
};

TEST_F(ProposalCommands, ProposingFromALetter) {
    const auto letter = mail.add({.account = "a2", .thread_key = "t1"});
    // Fills in the test's letter unless the arguments name another one.
    const auto propose = [&](json::Value args) {
        args["messageId"] = args.value("messageId", json::Value(letter));
        return call("propose_from_message", std::move(args));
    };

    // The mailbox a2 comes from the letter, as the call does not name one, and the title is stored
    // without its outer spaces. The fingerprint checked below is made of the letter's id, the kind
    // and the day of the start: 2,000,000,000 / 86,400 gives 23148.
    EXPECT_EQ(propose({{"kind", "deadline"}, {"title", "  Отчёт до 20-го "}, {"start", kStart}}), "added");
    EXPECT_EQ(announced(), 1u);
    EXPECT_EQ(text("SELECT fingerprint || '|' || account_id || '|' || title || '|' || source || "
                   "'|' || dated FROM "
                   "proposals"),
              std::to_string(letter) + ":m:deadline:23148|a2|Отчёт до 20-го|model|1");
    // A minute later is still day 23148, so the fingerprint is the same and no second row is made.
    EXPECT_EQ(propose({{"kind", "deadline"}, {"title", "Отчёт до 20-го"}, {"start", kStart + 60}}), "duplicate");

    // A proposal set aside by a reset is offered again.
    mail.exec("UPDATE proposals SET status = 'expired'");
    EXPECT_EQ(propose({{"kind", "deadline"}, {"title", "Отчёт до 20-го"}, {"start", kStart}}), "added");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM proposals WHERE status = 'new'"), 1);

    // Without a start: the same time tomorrow, and undated.
    const auto before = time::unix_seconds_now();
    EXPECT_EQ(propose({{"kind", "request"}, {"title", "Прислать договор"}, {"quote", "Пришлите договор"}}), "added");
    const auto start = scalar("SELECT start FROM proposals WHERE kind = 'request'");
    // The command reads the clock itself, so its start can only be held between the clock before
    // the call and the clock after it, each plus a day.
    EXPECT_GE(start, before + 86'400);
    EXPECT_LE(start, time::unix_seconds_now() + 86'400);
    EXPECT_EQ(scalar("SELECT dated FROM proposals WHERE kind = 'request'"), 0);

    // A timed meeting the calendar already holds 15 minutes later.
    mail.exec(
        "INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES ('a2', 'e1', "
        "'{}', " +
        std::to_string(kStart + 900) + ", " + std::to_string(kStart + 4500) + ", 'confirmed')");
    // The event starts 900 seconds after the proposal and is close enough to count as the same
    // meeting, so nothing is stored.
    EXPECT_EQ(propose({{"kind", "meeting"}, {"title", "Созвон"}, {"start", kStart}, {"hasTime", true}}), "calendar");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM proposals WHERE kind = 'meeting'"), 0);
    // The five are added, duplicate, added again after the reset, added without a start, and
    // calendar.
    EXPECT_EQ(announced(), 5u) << "every outcome is announced";

    struct Refused {
        json::Value args;
        std::string error;
    };
    // Kinds are matched with their case, so "Meeting" is refused like the unknown "task". A title
    // of a space, a tab and a no-break space counts as empty. The last case lacks the title
    // altogether and fails while the arguments are read, before the proposal is looked at.
    for (const auto& c : std::vector<Refused>{
             {{{"kind", "Meeting"}, {"title", "Созвон"}}, "Неверное предложение"},
             {{{"kind", "task"}, {"title", "Созвон"}}, "Неверное предложение"},
             {{{"kind", "meeting"}, {"title", " \t\u00a0"}}, "Неверное предложение"},
             {{{"kind", "meeting"}, {"title", "Созвон"}, {"messageId", 999}}, "не найдено: письмо 999"},
             {{{"kind", "meeting"}},
              "invalid args `title` for command `propose_from_message`: command "
              "propose_from_message missing required key title"},
         }) {
        json::Value args = c.args;
        args["messageId"] = args.value("messageId", json::Value(letter));
        const auto error = failure("propose_from_message", args);
        // A missing argument is recognised by how its error begins, the other refusals by their
        // whole text.
        if (c.error.starts_with("invalid args"))
            EXPECT_EQ(error.rfind("invalid args `title`", 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error) << args.dump();
    }
    EXPECT_EQ(announced(), 5u) << "a refusal announces nothing";
}

TEST_F(ProposalCommands, TheListInItsFormAndByMailbox) {
    const auto old_letter = mail.add({.date = kStart - 86'400});
    const auto new_letter = mail.add({.date = kStart});
    const auto from_chat = seed("request", "Из чата", kStart, false, "", std::nullopt, "chat", "");
    // Quotes and a line break in the name show that the answer escapes them properly.
    const auto older = seed("promise_mine", "Старое письмо", kStart, true, "Анна \"А\"\n", old_letter);
    const auto newer = seed("meeting", "Новое письмо", kStart, false, "", new_letter, "model", "a2");
    // No letter has this id, so the proposal points at one that is no longer in the store.
    const auto gone = seed("request", "Письмо удалено", kStart, false, "", 424242);
    seed("request", "Отклонено", kStart);
    mail.exec(
        "UPDATE proposals SET status = 'declined' WHERE title = 'Отклонено';"
        "UPDATE proposals SET created_at = 100 WHERE id = " +
        std::to_string(from_chat) +
        "; UPDATE proposals SET created_at = 50, dated = 2 WHERE id = " + std::to_string(gone));

    const auto ids = [](const json::Value& list) {
        std::vector<std::int64_t> out;
        for (const auto& p : list) out.push_back(p.at("id").get<std::int64_t>());
        return out;
    };
    const auto all = call("proposals");
    // Newest first by letterDate: 2,000,000,000, then a day less, then 100 and 50 from the
    // creation times set above. The declined one is not listed.
    EXPECT_EQ(ids(all), (std::vector<std::int64_t>{newer, older, from_chat, gone}));
    // An empty choice of mailboxes is the same as none and lists them all.
    EXPECT_EQ(ids(call("proposals", {{"accounts", json::Value::array()}})), ids(all));
    EXPECT_EQ(ids(call("proposals", {{"accounts", {"a2"}}})), (std::vector<std::int64_t>{newer}));
    // Mailbox names are compared with their case, so "A1" does not find the rows of a1, and an
    // unknown name gives an empty list, not an error.
    EXPECT_EQ(ids(call("proposals", {{"accounts", {"A1"}}})), std::vector<std::int64_t>{});

    // The page's own text, keys in their fixed order.
    const std::string raw = app.call_and_wait("proposals").json;
    // Searched as text because the order of the keys and the escaping are part of the check. The
    // creation time is taken from the parsed answer, as seed stamps it from the clock; letterDate
    // is kStart less 86,400.
    EXPECT_NE(
        raw.find(R"({"id":)" + std::to_string(older) + R"(,"accountId":"a1","messageId":)" +
                 std::to_string(old_letter) +
                 R"(,"kind":"promise_mine","quote":"цитата","title":"Старое письмо","start":2000000000,"hasTime":true,)"
                 R"("who":"Анна \"А\"\n","source":"model","status":"new","dated":true,"createdAt":)" +
                 std::to_string(all[1].at("createdAt").get<std::int64_t>()) +
                 R"(,"letterDate":1999913600,"originRef":"ref","originTitle":"Созвон отдела","originMsg":"",)"
                 R"("originBox":""})"),
        std::string::npos)
        << raw;
    EXPECT_EQ(all[2].at("messageId"), nullptr);
    EXPECT_EQ(all[2].at("letterDate"), 100) << "a chat's proposal dates from its creation";
    // The id is passed on as stored, even though the letter behind it cannot be found.
    EXPECT_EQ(all[3].at("messageId"), 424242);
    EXPECT_EQ(all[3].at("letterDate"), 50) << "so does one whose letter is gone";
    // This row was set to 2 above: a value other than zero reads as true.
    EXPECT_EQ(all[3].at("dated"), true);
}

TEST_F(ProposalCommands, AMeetingBecomesAnEventOfItsOwn) {
    const auto letter = mail.add({});
    struct Case {
        bool has_time;
        json::Value response;
        std::int64_t start, end;
        std::string all_day, answer;
    };
    // Without a time the event covers the whole UTC day: 2,000,000,000 goes back 12,800 seconds to
    // midnight, 1,999,987,200, and ends 86,400 later. With a time it keeps its start and lasts
    // 3,600 seconds. Of the responses, null and "declined" both end as accepted, since taking the
    // proposal already means going; "tentative" is kept.
    for (const auto& c : std::vector<Case>{{false, nullptr, 1'999'987'200, 2'000'073'600, "true", "accepted"},
                                           {true, "tentative", kStart, kStart + 3600, "false", "tentative"},
                                           {true, "declined", kStart, kStart + 3600, "false", "accepted"}}) {
        // Seeded as having no time, so the timed cases show that the arguments of the acceptance
        // win over what the row says.
        const auto id = seed("meeting", "Встреча " + c.response.dump(), kStart, false, "Анна", letter);
        EXPECT_EQ(accept(id, "Встреча с Анной", kStart, c.has_time, c.response), nullptr);
        // The event's uid is made from the proposal's id, so the second and third cases get events
        // of their own despite the same title and time.
        const std::string where = " FROM events WHERE uid = 'proposal-" + std::to_string(id) + "'";
        EXPECT_EQ(text("SELECT start || '-' || end_at || ' ' || response || ' ' || status || ' ' "
                       "|| message_id" +
                       where),
                  std::to_string(c.start) + "-" + std::to_string(c.end) + " " + c.answer + " confirmed " +
                      std::to_string(letter));
        const auto data = json::Value::parse(text("SELECT data" + where));
        EXPECT_EQ(data.at("summary"), "Встреча с Анной");
        EXPECT_EQ(data.at("allDay").dump(), c.all_day);
        EXPECT_EQ(data.at("organizerName"), "Анна");
        EXPECT_EQ(data.at("description"), "цитата");
        EXPECT_EQ(data.at("method"), "LOCAL");
        // The title given on acceptance replaces the proposed one in the proposal too, not just in
        // the event.
        EXPECT_EQ(text("SELECT status || ' ' || title FROM proposals WHERE id = " + std::to_string(id)),
                  "accepted Встреча с Анной");
        // An accepted proposal is no longer waiting, so a second acceptance does not find it and
        // cannot make another event.
        EXPECT_EQ(failure("accept_proposal", {{"id", id}, {"title", "x"}, {"start", 0}, {"hasTime", false}}),
                  "не найдено: предложение");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);
    EXPECT_EQ(announced(), 3u) << "a refused acceptance announces nothing";
}

TEST_F(ProposalCommands, AnythingElseBecomesATask) {
    const auto letter = mail.add({.message_id = "<m1@corp.ru>"});
    // Lets the third-party promise below find an address by name alone, as its who holds none.
    mail.exec("INSERT INTO contacts (email, name, sent) VALUES ('boris@corp.ru', 'Борис Петров', 3)");
    struct Case {
        std::string kind, who, source;
        json::Value response;
        std::int64_t start;
        bool has_time;
        bool letter;
        std::string expected;  // kind|who|who_email|source|source_ref|due|remind_at
    };
    for (const auto& c : std::vector<Case>{
             // A deadline somebody else has to meet is waited for.
             {"deadline", "Анна <anna@corp.ru>, Борис", "model", nullptr, kStart, false, true,
              "waiting|Анна <anna@corp.ru>, "
              "Борис|anna@corp.ru|mail|<m1@corp.ru>|2000000000|2000012400"},
             {"promise_theirs", "Борис Петров", "chat", nullptr, kStart, true, false,
              "waiting|Борис Петров|boris@corp.ru|chat|ref|2000000000|2000000000"},
             {"promise_theirs", "Кто-то", "protocol", "todo", 0, false, false, "todo|Кто-то||meeting|ref|-|-"},
             {"request", "Анна", "telegram", "waiting", kStart, true, false,
              "waiting|||telegram|ref|2000000000|2000000000"},
             {"promise_mine", "", "parse", "accepted", kStart, true, false, "todo|||manual|ref|2000000000|2000000000"},
         }) {
        // All the cases accept under one title, and an open task that says the same would stop the
        // next one from being made.
        mail.exec("DELETE FROM tasks");
        const auto id = seed(c.kind, "Задача " + c.kind + c.source, kStart, false, c.who,
                             c.letter ? std::optional<std::int64_t>(letter) : std::nullopt, c.source);
        EXPECT_EQ(accept(id, "Подготовить смету", c.start, c.has_time, c.response), nullptr);
        EXPECT_EQ(text("SELECT kind || '|' || who || '|' || who_email || '|' || source || '|' || "
                       "source_ref || '|' || "
                       "COALESCE(due, '-') || '|' || COALESCE(remind_at, '-') FROM tasks WHERE "
                       "title = 'Подготовить "
                       "смету'"),
                  c.expected)
            << c.kind << " from " << c.source;
        // The two tables are joined without a condition, which works because a single task exists
        // at this point.
        EXPECT_EQ(scalar("SELECT origin_title = source_title FROM proposals, tasks WHERE proposals.id = " +
                         std::to_string(id)),
                  1);
    }

    // An open task that says the same: no second task, yet the proposal is accepted.
    const auto again = seed("request", "Смета ещё раз", kStart);
    // The task left by the last case is still open, and the added "к пятнице" does not make this a
    // different one.
    EXPECT_EQ(accept(again, "Подготовить смету к пятнице", kStart, false), nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 1);
    EXPECT_EQ(text("SELECT status FROM proposals WHERE id = " + std::to_string(again)), "accepted");
}

// The letter's Message-ID names the task on the user's other devices; a
// letter whose Message-ID cannot be read refuses the acceptance, writes nothing
// and leaves the proposal waiting.
TEST_F(ProposalCommands, ALetterThatCannotBeReadStopsTheTask) {
    const auto letter = mail.add({.message_id = "<m1@corp.ru>"});
    const auto id = seed("deadline", "Прислать акт", kStart, false, "", letter);
    // A blob of bytes that are not valid UTF-8 in place of the text, so reading the column fails
    // instead of giving an empty value.
    mail.exec("UPDATE messages SET message_id = X'FF00' WHERE id = " + std::to_string(letter));
    EXPECT_EQ(failure("accept_proposal", {{"id", id}, {"title", "Прислать акт"}, {"start", kStart}, {"hasTime", false}})
                  .rfind("хранилище: ", 0),
              0u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);
    // Still waiting, which is what lets the same id be accepted below once the letter can be read.
    EXPECT_EQ(text("SELECT status FROM proposals WHERE id = " + std::to_string(id)), "new");
    EXPECT_EQ(announced(), 0u);

    // A letter without a Message-ID, or one that is gone, leaves the origin to name it.
    mail.exec("UPDATE messages SET message_id = NULL");
    EXPECT_EQ(accept(id, "Прислать акт", kStart, false), nullptr);
    const auto gone = seed("deadline", "Вернуть договор", kStart, false, "", 424242);
    EXPECT_EQ(accept(gone, "Вернуть договор", kStart, false), nullptr);
    // Both keep "mail" as their source, because it follows from the proposal's source and not from
    // whether the letter was found; just the reference falls back to "ref".
    EXPECT_EQ(text("SELECT group_concat(source || ':' || source_ref, ' ') FROM tasks ORDER BY id"), "mail:ref mail:ref");
}

TEST_F(ProposalCommands, DecliningAnyIdIsAnnounced) {
    const auto id = seed("request", "Прислать акт", kStart);
    EXPECT_EQ(call("decline_proposal", {{"id", id}}), nullptr);
    // No proposal has this id. The call still answers null and is announced like the first, while
    // the row of the first stays as it was.
    EXPECT_EQ(call("decline_proposal", {{"id", id + 100}}), nullptr);
    EXPECT_EQ(text("SELECT status FROM proposals"), "declined");
    EXPECT_EQ(call("proposals"), json::Value::array());
    EXPECT_EQ(announced(), 2u);
}

TEST_F(ProposalCommands, AResetSetsTheWaitingOnesAsideAndForgetsTheAnalysedLetters) {
    const auto waiting = seed("request", "Прислать акт", kStart);
    seed("deadline", "Сдать отчёт", kStart);
    const auto accepted = seed("promise_mine", "Позвонить", kStart);
    const auto declined = seed("meeting", "Созвон", kStart);
    // Two decided proposals and two analysed letters: the reset must leave the former alone and
    // clear the latter, so that those letters can be analysed anew.
    mail.exec("UPDATE proposals SET status = 'accepted' WHERE id = " + std::to_string(accepted) +
              "; UPDATE proposals SET status = 'declined' WHERE id = " + std::to_string(declined) +
              "; INSERT INTO analyzed (message_id, at) VALUES (1, 10), (2, 20)");

    const std::string raw = app.call_and_wait("reset_proposals").json;
    EXPECT_EQ(raw, R"({"added":0,"checked":0,"more":0,"running":true})");
    // The inner query sorts by id, so the joined statuses follow the order of seeding: the two
    // waiting ones, then the accepted and the declined.
    EXPECT_EQ(text("SELECT group_concat(status, ',') FROM (SELECT status FROM proposals ORDER BY id)"),
              "expired,expired,accepted,declined");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM analyzed"), 0);
    EXPECT_EQ(call("proposals"), json::Value::array());
    EXPECT_EQ(announced(), 1u);

    // Nothing waiting and nothing analysed: the same answer, announced again.
    EXPECT_EQ(call("reset_proposals"), json::Value::parse(raw));
    EXPECT_EQ(text("SELECT status FROM proposals WHERE id = " + std::to_string(waiting)), "expired");
    EXPECT_EQ(announced(), 2u);
}

}  // namespace
}  // namespace vrk::test
