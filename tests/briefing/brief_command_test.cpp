// The day briefing as the page asks for it, over a real store: the day
// boundaries at UTC+3 whatever the machine's zone, the important letters'
// order, limit and mailbox choice, deadlines folded by kind, the proposals
// still outside the tasks, the mail traffic, and an empty store answering
// every key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/time/local_day.hpp"
#include "core/time/unix_time.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::test {
namespace {

constexpr std::int64_t kHour = 3'600;
constexpr std::int64_t kDay = 86'400;
// UTC+3 in seconds, 3 × 3600. The expected day boundaries are computed with this offset and never
// with the machine's zone.
constexpr std::int32_t kMoscow = 10'800;

// Every test has its own store and an app with the application's commands. Helpers write rows
// around a fixed "today", and brief() then asks for the answer as the page would.
class BriefCommand : public ::testing::Test {
protected:
    // The state has to be managed before the first command is called, since the app and the
    // helpers must work on the same store.
    BriefCommand() {
        app.managed().manage(state);
        mail.mailbox("a1", "inbox");
    }

    // Null stands for all mailboxes; an array of ids narrows the answer to those.
    json::Value brief(json::Value accounts = nullptr) {
        return answered(app, "brief", {{"accounts", std::move(accounts)}});
    }
    // A null account is stored as SQL NULL, a task belonging to no mailbox, and an absent done_at
    // likewise.
    void task(int id, const char* account, const char* kind, const char* title, std::int64_t due,
              const char* status = "open", std::optional<std::int64_t> done_at = std::nullopt) {
        auto conn = mail.store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO tasks (id, account_id, kind, title, due, status, done_at, created_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)",
                                  {id, account ? store::SqlParam(account) : store::SqlParam(nullptr), kind, title, due,
                                   status, done_at})
                        .ok());
    }
    // Lasts half an hour and always belongs to mailbox a1.
    void meeting(const std::string& uid, const std::string& summary, std::int64_t start) {
        calendar::Event event{.uid = uid, .summary = summary, .start = start, .end = start + kHour / 2};
        ASSERT_TRUE(calendar::upsert_event(mail.store(), "a1", event).ok());
    }
    // The statement is glued together from the arguments, so a title must not contain an
    // apostrophe. The fingerprint is made from the id to differ between rows, and the status is
    // left to the table's default.
    void proposal(int id, const char* account, const char* kind, const char* title, std::int64_t start, bool dated) {
        mail.exec("INSERT INTO proposals (id, fingerprint, account_id, kind, quote, title, start, dated, created_at) "
                  "VALUES (" + std::to_string(id) + ", 'f" + std::to_string(id) + "', '" + account + "', '" + kind +
                  "', '', '" + title + "', " + std::to_string(start) + ", " + (dated ? "1" : "0") + ", 0)");
    }
    static std::vector<std::string> texts(const json::Value& list) {
        std::vector<std::string> out;
        for (const auto& v : list) out.push_back(v.get<std::string>());
        return out;
    }
    // With a null key the elements are themselves the numbers, as in a deadline's "group";
    // otherwise the number is read from that field of each object.
    static std::vector<std::int64_t> ids(const json::Value& list, const char* key = "id") {
        std::vector<std::int64_t> out;
        for (const auto& v : list) out.push_back(key ? v.at(key).get<std::int64_t>() : v.get<std::int64_t>());
        return out;
    }

    // The order of the members matters: the state takes its store from mail, and today and
    // day_start are each computed from the values above them.
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    TestApp app{commands::application_commands()};
    const std::int64_t now = time::unix_seconds_now();
    const std::int64_t today = time::local_day(now, kMoscow);
    const std::int64_t day_start = time::local_day_start(today, kMoscow);
};

TEST_F(BriefCommand, AnEmptyStoreAnswersEveryKeyInOrder) {
    // The raw text is needed here because the order of keys is part of what is tested.
    const std::string raw = app.call_and_wait("brief", {{"accounts", nullptr}}).json;
    std::size_t at = 0;
    for (const char* key : {"important", "events", "deadlines", "proposals", "unread", "perDay", "topSenders",
                            "tasksTodo", "tasksWaiting", "tasksDoneWeek", "eventsWeek", "proposalsWeek", "weekAhead",
                            "telegram"}) {
        // Each search starts where the last key was found, so a key out of order isn't found. The
        // closing quote and colon keep "events" from matching "eventsWeek".
        const auto found = raw.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " in " << raw;
        at = found;
    }
    const auto b = brief();
    for (const char* key : {"important", "events", "deadlines", "topSenders", "proposalsWeek", "telegram"})
        EXPECT_TRUE(b.at(key).empty()) << key;
    for (const char* key : {"proposals", "unread", "tasksTodo", "tasksWaiting", "tasksDoneWeek", "eventsWeek"})
        EXPECT_EQ(b.at(key), 0) << key;
    // Quiet days are still days: two weeks of zeros ending today, and a week ahead.
    ASSERT_EQ(b.at("perDay").size(), 14U);
    // A row is the day, the letters received and the letters sent.
    EXPECT_EQ(b.at("perDay").back(), json::Value::array({today, 0, 0}));
    ASSERT_EQ(b.at("weekAhead").size(), 7U);
    EXPECT_EQ(b.at("weekAhead")[0], (json::Value{{"day", today}, {"events", json::Value::array()},
                                                  {"deadlines", json::Value::array()}}));
    EXPECT_EQ(b.at("weekAhead")[6].at("day"), today + 6);
}

// Times are set on both sides of midnight at UTC+3. 23:30 and 00:30 there are 20:30 and 21:30 in
// UTC, the same UTC day, so splitting by UTC days would put both on one date.
TEST_F(BriefCommand, DaysEndAtMoscowMidnight) {
    task(1, "a1", "todo", "Подписать акт сверки", day_start + 23 * kHour + 30 * 60);
    task(2, "a1", "todo", "Отправить смету заказчику", day_start + 24 * kHour + 30 * 60);
    // The last second of the seven-day window, which must be in; the next task is one second later
    // and must be out.
    task(3, "a1", "todo", "Продлить лицензию", day_start + 7 * kDay - 1);
    task(4, "a1", "todo", "Согласовать бюджет", day_start + 7 * kDay);
    task(5, "a1", "todo", "Оплатить аренду", day_start - 2 * kDay);
    meeting("late", "Созвон с Казанью", day_start + 23 * kHour + 30 * 60);
    meeting("next", "Планёрка", day_start + 24 * kHour + 30 * 60);
    mail.add({.from_addr = "ivan@partner.ru", .date = day_start + 10 * 60});
    mail.add({.from_addr = "ivan@partner.ru", .date = day_start - 10 * 60});
    mail.add({.role = "sent", .from_addr = "a1@corp.ru", .date = day_start + 20 * 60});

    const auto b = brief();
    // Overdue first, then by due time; the end of the sixth day after today is the edge.
    EXPECT_EQ(ids(b.at("deadlines")), (std::vector<std::int64_t>{5, 1, 2, 3}));
    const auto& week = b.at("weekAhead");
    // The overdue task leads the deadlines but belongs to no day of the week ahead, so today has
    // only its own.
    EXPECT_EQ(texts(week[0].at("deadlines")), std::vector<std::string>{"Подписать акт сверки"});
    EXPECT_EQ(texts(week[1].at("deadlines")), std::vector<std::string>{"Отправить смету заказчику"});
    EXPECT_EQ(texts(week[6].at("deadlines")), std::vector<std::string>{"Продлить лицензию"});
    EXPECT_EQ(texts(week[0].at("events")), std::vector<std::string>{"23:30 Созвон с Казанью"});
    EXPECT_EQ(texts(week[1].at("events")), std::vector<std::string>{"00:30 Планёрка"});
    // "events" holds today's meetings only, while "eventsWeek" counts tomorrow's as well.
    ASSERT_EQ(b.at("events").size(), 1U);
    EXPECT_EQ(b.at("events")[0].at("event").at("summary"), "Созвон с Казанью");
    EXPECT_EQ(b.at("eventsWeek"), 2);
    const auto& per_day = b.at("perDay");
    // The letter at 00:10 and the sent one at 00:20 fall on today; the one twenty minutes before
    // the first falls on yesterday.
    EXPECT_EQ(per_day[13], json::Value::array({today, 1, 1}));
    EXPECT_EQ(per_day[12], json::Value::array({today - 1, 1, 0}));
}

TEST_F(BriefCommand, ImportantLettersKeepTheQueueOrderUpToEightOfTheChosenMailboxes) {
    // Makes the sender a known person with a reply rule of four hours. The first reason expected
    // below is that he is important.
    mail.exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'Босс', 0, 0);"
              "INSERT INTO person_emails (email, person_id) VALUES ('boss@corp.ru', 1);"
              "INSERT INTO person_rules (person_id, reply_hours, updated_at) VALUES (1, 4, 0)");
    // Letter i is i + 1 hours old, so ids are collected from newest to oldest. Each has its own
    // thread key, which keeps the ten apart as conversations.
    std::vector<std::int64_t> newest_first;
    for (int i = 0; i < 10; ++i)
        newest_first.push_back(mail.add({.from_name = "Босс", .from_addr = "boss@corp.ru", .to = "a1@corp.ru",
                                         .subject = "Вопрос " + std::to_string(i), .body = "Когда будет отчёт?",
                                         .date = now - (i + 1) * kHour, .thread_key = "t" + std::to_string(i)}));
    // Older than three days: in the traffic, not among the important.
    mail.add({.from_addr = "boss@corp.ru", .to = "a1@corp.ru", .body = "Когда будет отчёт?", .date = now - 4 * kDay,
              .thread_key = "old"});
    // Half an hour old and in another mailbox, so it leads the list for all mailboxes and is
    // missing when only a1 is chosen.
    const auto other = mail.add({.account = "a2", .from_name = "Босс", .from_addr = "boss@corp.ru", .to = "a2@corp.ru",
                                 .subject = "Вопрос 10", .body = "Когда будет отчёт?", .date = now - 30 * 60,
                                 .thread_key = "a2"});

    const auto all = brief();
    std::vector<std::int64_t> expected{other};
    // The limit is eight: the letter from a2 and the seven newest of a1.
    expected.insert(expected.end(), newest_first.begin(), newest_first.begin() + 7);
    EXPECT_EQ(ids(all.at("important")), expected);
    const auto first = all.at("important")[0];
    EXPECT_EQ(first.at("reasons")[0], "важный человек");
    EXPECT_GE(first.at("score").get<int>(), 5);
    // Ten recent letters, the four-day-old one and the one in a2. Age and the limit of eight don't
    // affect this count.
    EXPECT_EQ(all.at("unread"), 12);

    const auto one = brief(json::Value::array({"a1"}));
    EXPECT_EQ(ids(one.at("important")),
              std::vector<std::int64_t>(newest_first.begin(), newest_first.begin() + 8));
    EXPECT_EQ(one.at("unread"), 11);
    // The chosen mailbox's senders only, the sender's name from the letters.
    EXPECT_EQ(one.at("topSenders"), json::Value::array({json::Value::array({"Босс", "boss@corp.ru", 11})}));
}

// Titles repeat or share their words on purpose, and mailbox a1 alone is chosen, so each task or
// proposal left out has one reason for it.
TEST_F(BriefCommand, SimilarTasksFoldIntoOneDeadlineAndProposalsOutsideTasksAreListed) {
    task(1, "a1", "todo", "Подготовить договор поставки", day_start + kDay);
    // Belongs to no mailbox, yet it stays in when a1 is chosen and folds into task 1.
    task(2, nullptr, "todo", "Подготовить договор поставки с ООО", day_start + 2 * kDay);
    // Has the same title as task 1 but another kind, so it must remain a deadline of its own.
    task(3, "a1", "waiting", "Подготовить договор поставки", day_start + 3 * kDay);
    task(4, "a2", "todo", "Провести инвентаризацию", day_start + kDay);
    // Finished six days before today's start and so counted in the week; the next one, at eight
    // days, is not.
    task(5, "a1", "todo", "Закрыть квартал", day_start - kDay, "done", day_start - 6 * kDay);
    task(6, "a1", "todo", "Старая задача", day_start - 30 * kDay, "done", day_start - 8 * kDay);
    proposal(10, "a1", "request", "Прислать презентацию", day_start + kDay, true);
    // The words of task 1 in another order, so it is taken as already among the tasks. Of the
    // others, 12 is a meeting, 13 has no date, 14 lies two weeks ahead and 15 is in another
    // mailbox, which leaves only 10.
    proposal(11, "a1", "request", "Договор поставки подготовить", day_start + kDay, true);
    proposal(12, "a1", "meeting", "Встреча с банком", day_start + kDay, true);
    proposal(13, "a1", "request", "Без даты", day_start + kDay, false);
    proposal(14, "a1", "request", "Через две недели", day_start + 14 * kDay, true);
    proposal(15, "a2", "request", "Другой ящик", day_start + kDay, true);

    const auto b = brief(json::Value::array({"a1"}));
    const auto& deadlines = b.at("deadlines");
    ASSERT_EQ(ids(deadlines), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(ids(deadlines[0].at("group"), nullptr), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ids(deadlines[1].at("group"), nullptr), std::vector<std::int64_t>{3});
    EXPECT_EQ(deadlines[1].at("kind"), "waiting");
    EXPECT_EQ(ids(b.at("proposalsWeek")), std::vector<std::int64_t>{10});
    // The count is of every waiting proposal, after the tidying that listing does.
    EXPECT_EQ(b.at("proposals"), scalar(mail.store(), "SELECT count(*) FROM proposals WHERE status = 'new'"));
    // Keeps the comparison above from passing on an emptied table, where both sides would be 0.
    EXPECT_GE(b.at("proposals").get<int>(), 4);
    // Counts tasks before folding: 1 and 2 are one deadline but two tasks.
    EXPECT_EQ(b.at("tasksTodo"), 2);
    EXPECT_EQ(b.at("tasksWaiting"), 1);
    EXPECT_EQ(b.at("tasksDoneWeek"), 1);
}

TEST_F(BriefCommand, AutomaticSendersAreNotAmongTheFrequentOnes) {
    for (const char* address : {"noreply@bank.ru", "no-reply@shop.ru", "notifications@tracker.io", "Anna@Corp.ru"})
        mail.add({.from_addr = address, .date = now - kHour});
    // The newest letter from this address has no name and is written with capitals. Both letters
    // count as one sender, and the name comes from this older one.
    mail.add({.from_name = "Анна", .from_addr = "anna@corp.ru", .date = now - 2 * kHour});
    // Fifteen days old, outside the period counted, so the total stays 2.
    mail.add({.from_addr = "anna@corp.ru", .date = now - 15 * kDay});
    EXPECT_EQ(brief().at("topSenders"), json::Value::array({json::Value::array({"Анна", "anna@corp.ru", 2})}));
}

}  // namespace
}  // namespace vrk::test
