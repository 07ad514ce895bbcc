// The risk commands as the page calls them over a real store and a real
// Telegram cache: each kind the map finds with its fields and order, the
// register's memory filled into the items across maps, maps of only some
// mailboxes that leave the register alone, and the user's actions with their
// points, changes, event and refusals.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/telegram/chat_context.hpp"
#include "core/time/unix_time.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::test {
namespace {

constexpr std::int64_t kHour = 3'600;
constexpr std::int64_t kDay = 86'400;

// Each test gets its own mail store and Telegram cache and goes through the same command table as
// the application. The store starts with one mailbox, "a1", which matters because a map is whole
// or partial depending on the mailboxes asked for.
class RiskCommands : public ::testing::Test {
protected:
    RiskCommands() {
        // The commands take their state from the application, so it has to be registered before
        // the first call.
        app.managed().manage(state);
        mail.mailbox("a1", "inbox");
        auto opened = telegram::TgStore::open(tg_dir.path() / "telegram.sqlite");
        EXPECT_TRUE(opened.ok());
        cache = *opened;
        // This setting is global to the process, not part of the state object, so each test has to
        // set it and take it back.
        telegram::set_context_store(cache);
    }
    // Runs before the members are destroyed, so the global is cleared while the cache and its
    // directory still exist, and the next test does not inherit them.
    ~RiskCommands() override { telegram::set_context_store(nullptr); }

    json::Value call(std::string name, json::Value args = json::Value::object()) {
        return answered(app, std::move(name), std::move(args));
    }
    // For calls that must be refused: returns the error's text, so that a test can check what the
    // user would be told.
    std::string failure(std::string name, json::Value args) {
        return refused(app, std::move(name), std::move(args));
    }
    // A null list of accounts asks for all mailboxes, and this is the form that also updates the
    // register.
    json::Value map(json::Value accounts = nullptr) { return call("risk_map", {{"accounts", std::move(accounts)}}); }
    // The map's item of that key, or null.
    static json::Value item(const json::Value& answer, const std::string& key) {
        for (const auto& i : answer.at("items"))
            if (i.at("key") == key) return i;
        // A caller that expects a possible absence must check for null first, as reading a field
        // of a null value throws.
        return nullptr;
    }
    // The method's name hides the free function of the same name, hence the namespace in the call.
    std::int64_t scalar(const std::string& sql) { return test::scalar(mail.store(), sql); }
    std::string text(const std::string& sql) {
        // The query has to match a row, as the result is dereferenced at once.
        return *mail.store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.text(0); });
    }
    // A null account is stored as NULL, a task that belongs to no mailbox. Both branches build a
    // parameter explicitly because the conditional needs one common type.
    void task(int id, const char* account, const char* kind, const char* title, std::int64_t due) {
        auto conn = mail.store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO tasks (id, account_id, kind, title, due, created_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, 0)",
                                  {id, account ? store::SqlParam(account) : store::SqlParam(nullptr), kind, title, due})
                        .ok());
    }
    // Puts an entry in the register as if an earlier map had found it. Level and peak start equal,
    // and the times lie far in the past, so a value the command refreshes is easy to tell from one
    // it kept. No task is created, so a whole map finds nothing behind this key unless the test
    // adds one.
    void risk(const std::string& key, int peak, const std::string& status) {
        mail.exec("INSERT INTO risks (key, kind, level, peak, first_seen, last_seen, status, status_at) VALUES ('" +
                  key + "', 'overdue_mine', " + std::to_string(peak) + ", " + std::to_string(peak) +
                  ", 1000, 1000, '" + status + "', 1000)");
    }
    // Joins key, kind and level in the answer's order, so a single comparison checks what was
    // found, how serious it is and how it is sorted.
    std::vector<std::string> keys(const json::Value& answer) {
        std::vector<std::string> out;
        for (const auto& i : answer.at("items"))
            out.push_back(i.at("key").get<std::string>() + " " + i.at("kind").get<std::string>() + " " +
                          std::to_string(i.at("level").get<int>()));
        return out;
    }
    // Besides counting, checks that each such event carries no data: the page is only told to read
    // the map again.
    int events_named(std::string_view name) {
        int n = 0;
        for (const auto& [event, payload] : app.shell().events()) {
            if (event != name) continue;
            EXPECT_EQ(payload, "null");
            ++n;
        }
        return n;
    }

    // The order of these members matters: the state is built from the mail store's handle, so the
    // store must come first.
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    TestApp app{commands::application_commands()};
    // Declared before the cache, so it is destroyed after it and the database is closed before its
    // directory is removed.
    TempDir tg_dir;
    std::shared_ptr<telegram::TgStore> cache;
    // Taken before any command runs, so a time the commands write is this one or later; the tests
    // compare with "at least" and not with equality.
    const std::int64_t now = time::unix_seconds_now();
};

// One row for each source the map reads, plus a task due in five days, which is too far ahead to
// appear: the answer has seven items, not eight.
TEST_F(RiskCommands, TheMapFindsEachKindInTheStore) {
    task(1, nullptr, "todo", "Сдать отчёт", now - 4 * kDay);
    task(2, "a1", "waiting", "Акт от подрядчика", now - kDay);
    task(3, "a1", "todo", "Позвонить юристу", now + kDay);
    task(4, "a1", "todo", "Продлить лицензию", now + 5 * kDay);
    // A deadline two days back that nobody took up; it becomes the "missed" item.
    mail.exec("INSERT INTO proposals (id, fingerprint, account_id, kind, quote, title, start, created_at) VALUES "
              "(5, 'f5', 'a1', 'deadline', 'оплатить до вторника', 'Оплата поставщику', " +
              std::to_string(now - 2 * kDay) + ", 0)");
    // The complaint stands on the second line, after a greeting, and the sender's address has
    // capital letters; both show up in the checks on this item below.
    const auto angry = mail.add({.from_name = "Клиент", .from_addr = "Client@Partner.ru", .to = "a1@corp.ru",
                                 .subject = "Заказ 42", .body = "Добрый день.\nПовторно прошу вернуть деньги за заказ 42.",
                                 .date = now - kDay, .thread_key = "c1"});
    // Links the address to a person whose rule allows one hour for a reply. The letter added next
    // is two hours old, so the reply is already late.
    mail.exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'Босс', 0, 0);"
              "INSERT INTO person_emails (email, person_id) VALUES ('boss@corp.ru', 1);"
              "INSERT INTO person_rules (person_id, reply_hours, updated_at) VALUES (1, 1, 0)");
    const auto owed = mail.add({.from_name = "Босс", .from_addr = "boss@corp.ru", .to = "a1@corp.ru",
                                .subject = "Договор", .snippet = "Пришлите договор", .body = "Пришлите, пожалуйста, договор до вечера?",
                                .date = now - 2 * kHour, .thread_key = "b1"});
    // A second connection to the cache's file: the chat is written past the cache object, and the
    // map must still find it through the store set in the constructor. The chat has two unread
    // messages and has waited four days.
    store::Connection raw = *store::Connection::open((tg_dir.path() / "telegram.sqlite").string());
    ASSERT_TRUE(raw.execute("INSERT INTO chats (id, kind, title, enabled, analyze, unread, last_ts, last_text) "
                            "VALUES (77, 'user', 'Вера', 1, 1, 2, ?1, 'Ты где?')",
                            {now - 4 * kDay})
                    .ok());

    const auto answer = map();
    const auto a = std::to_string(angry), r = std::to_string(owed);
    // Sorted by level, highest first, and within a level by time, oldest first: at level 3 the
    // task is four days late, the complaint one day old and the reply two hours old; at level 2
    // the times are four, two and one days.
    EXPECT_EQ(keys(answer), (std::vector<std::string>{"task:1 overdue_mine 3", "angry:" + a + " discontent 3",
                                                       "reply:" + r + " owe_reply 3", "tg:77 telegram 2",
                                                       "prop:5 missed 2", "task:2 overdue_theirs 2",
                                                       "task:3 soon_mine 1"}));
    EXPECT_EQ(answer.at("partial"), false);

    // The title is the complaining sentence and not the greeting, the quote holds the subject, and
    // the address comes out in lower case.
    const auto complaint = item(answer, "angry:" + a);
    EXPECT_EQ(complaint.at("who"), "Клиент");
    EXPECT_EQ(complaint.at("email"), "client@partner.ru");
    EXPECT_EQ(complaint.at("title"), "Повторно прошу вернуть деньги за заказ 42.");
    EXPECT_EQ(complaint.at("quote"), "Заказ 42");
    EXPECT_EQ(complaint.at("messageId"), angry);
    // Ids that do not apply are null, never 0.
    for (const char* id : {"taskId", "proposalId", "chatId"}) EXPECT_TRUE(complaint.at(id).is_null()) << id;
    // For letters and chats this field gives the reason the item is listed: here the sender's
    // importance, below the number of unread messages.
    EXPECT_EQ(item(answer, "reply:" + r).at("sourceTitle"), "важный человек");
    EXPECT_EQ(item(answer, "tg:77").at("sourceTitle"), "непрочитанных: 2");
    EXPECT_EQ(item(answer, "tg:77").at("chatId"), 77);
    EXPECT_EQ(item(answer, "prop:5").at("source"), "mail");
    // The register was empty before this map, so each item must come back as new: open, first seen
    // now, with no hold and no way of closing.
    for (const auto& i : answer.at("items")) {
        EXPECT_EQ(i.at("status"), "open");
        EXPECT_GE(i.at("firstSeen").get<std::int64_t>(), now);
        EXPECT_TRUE(i.at("until").is_null());
        EXPECT_EQ(i.at("how"), "");
    }

    // Keys in the order the page reads them.
    const std::string raw_answer = app.call_and_wait("risk_map", {{"accounts", nullptr}}).json;
    // Checked on the raw text, since the order of keys cannot be seen by looking fields up. This
    // is a second map, so it also shows that registered risks come out in the same form.
    EXPECT_TRUE(raw_answer.starts_with(R"({"items":[{"key":"task:1","kind":"overdue_mine","level":3,"who":"",)"
                                       R"("email":"","title":"Сдать отчёт","quote":"","at":)"))
        << raw_answer;
    EXPECT_NE(raw_answer.find(R"("source":"manual","sourceTitle":"","messageId":null,"taskId":1,"proposalId":null,)"
                              R"("chatId":null,"status":"open","firstSeen":)"),
              std::string::npos);
    EXPECT_NE(raw_answer.find(R"(],"stats":{"points":0,"streak":)"), std::string::npos);
    // The seven risks count as appeared once, although the map has been read twice by now.
    EXPECT_NE(raw_answer.find(R"({"name":"month","appeared":7,"mitigated":0,"byMe":0,"points":0,"series":[{"from":)"),
              std::string::npos);
    EXPECT_TRUE(raw_answer.ends_with(R"(,"partial":false})")) << raw_answer;
}

// An empty list of accounts is treated like none given: the map is whole, not partial. The figures
// must be usable from the first call, with three periods and a start time even though nothing has
// happened yet.
TEST_F(RiskCommands, AnEmptyStoreGivesAnEmptyMapAndFreshFigures) {
    const auto answer = map(json::Value::array());
    EXPECT_TRUE(answer.at("items").empty());
    EXPECT_EQ(answer.at("partial"), false);
    const auto& stats = answer.at("stats");
    EXPECT_EQ(stats.at("streak"), 0);
    EXPECT_GE(stats.at("since").get<std::int64_t>(), now);
    EXPECT_EQ(stats.at("periods").size(), 3u);
    EXPECT_TRUE(stats.at("recent").empty());
}

// The registered risk has no task behind it, so a completed scan would close it. With one source
// unreadable, a risk that is not found proves nothing, so the register and its journal must stay
// untouched.
TEST_F(RiskCommands, AScanThatCannotReadWritesNothing) {
    risk("task:9", 2, "open");
    mail.exec("DROP TABLE proposals");
    // A result of 0 from this search means the text begins with the prefix; what the database says
    // after it is left open.
    EXPECT_EQ(failure("risk_map", {{"accounts", nullptr}}).rfind("хранилище: ", 0), 0u);
    EXPECT_EQ(text("SELECT status FROM risks WHERE key = 'task:9'"), "open");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risk_events"), 0);
}

// A missed date is the proposal's: its letter is not named beside it, and only
// an open task under the same title, not under its quote, means it was taken up.
TEST_F(RiskCommands, AMissedDateIsTheProposalsOwn) {
    const auto letter = mail.add({.subject = "Аренда", .date = now - 3 * kDay});
    // Its title repeats the opening of the proposal's quote and has nothing in common with the
    // proposal's title, so a check against the quote would hide the missed date.
    task(1, nullptr, "todo", "Подписать договор аренды", now + 30 * kDay);
    // The letter's id is stored with the proposal, so the null checked below is the map's choice
    // and not missing data.
    mail.exec("INSERT INTO proposals (id, fingerprint, account_id, message_id, kind, quote, title, start, created_at) "
              "VALUES (5, 'f5', 'a1', " + std::to_string(letter) +
              ", 'deadline', 'подписать договор аренды помещения', 'Оплатить счёт поставщику', " +
              std::to_string(now - 2 * kDay) + ", 0)");

    const auto missed = item(map(), "prop:5");
    ASSERT_FALSE(missed.is_null()) << "the quote repeats an open task, the title does not";
    EXPECT_EQ(missed.at("proposalId"), 5);
    for (const char* id : {"messageId", "taskId", "chatId"}) EXPECT_TRUE(missed.at(id).is_null()) << id;
}

// A source the map cannot read ends it with the store's text: a map without
// the person rules, or figures read as 0, would show a calm that is not there.
TEST_F(RiskCommands, AReadThatFailsIsAnswered) {
    // One table is needed to find risks, the other for the figures. They are renamed and not
    // dropped, so each failure is tested alone and the table can be put back.
    for (const char* table : {"person_rules", "risk_events"}) {
        const std::string name(table);
        mail.exec("ALTER TABLE " + name + " RENAME TO " + name + "_away");
        EXPECT_EQ(failure("risk_map", {{"accounts", nullptr}}).rfind("хранилище: ", 0), 0u) << table;
        mail.exec("ALTER TABLE " + name + "_away RENAME TO " + name);
    }
    // Shows that the failures came from the missing tables and left nothing broken behind.
    EXPECT_EQ(map().at("partial"), false) << "the store whole again";
}

// A first map fills the register, the test then edits rows by SQL as if time had passed and the
// user had acted, and a second map has to merge those rows with the same four tasks, which are
// still overdue.
TEST_F(RiskCommands, TheRegisterRemembersEachRiskAcrossMaps) {
    task(1, nullptr, "todo", "Сдать отчёт", now - 4 * kDay);
    task(2, nullptr, "todo", "Подписать акт", now - kDay);
    task(3, nullptr, "todo", "Оплатить аренду", now - kDay);
    task(4, nullptr, "todo", "Продлить договор", now - kDay);
    risk("task:9", 3, "working");  // found no more
    map();
    // Four new entries, one per task; the old entry is not among them because this same map closes
    // it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risks WHERE status = 'open' AND how = ''"), 4);
    EXPECT_EQ(text("SELECT status || '/' || how FROM risks WHERE key = 'task:9'"), "resolved/auto");
    // Ten points for each level of the peak: 3 gives 30. The risk went away after the user had
    // started on it, so closing by itself does not lower the reward.
    EXPECT_EQ(scalar("SELECT points FROM risk_events WHERE key = 'task:9'"), 30) << "worked on: full points";

    // What the user did, and a snooze that has run out.
    mail.exec("UPDATE risks SET first_seen = 1000 WHERE key = 'task:1';"
              "UPDATE risks SET status = 'snoozed', until = 2000 WHERE key = 'task:2';"
              "UPDATE risks SET status = 'working', until = " + std::to_string(now + kDay) +
              ", how = 'remind' WHERE key = 'task:3';"
              "UPDATE risks SET status = 'resolved', how = 'done', resolved_at = 1500 WHERE key = 'task:4';");
    // The edits above add no journal lines, so a difference after the next map could only come
    // from that map.
    const auto events_before = scalar("SELECT COUNT(*) FROM risk_events");
    const auto answer = map();
    // The first sighting is kept from the register and not renewed by each map.
    EXPECT_EQ(item(answer, "task:1").at("firstSeen"), 1000);
    // The hold ended long ago, so the risk returns as open and the old end time is cleared.
    EXPECT_EQ(item(answer, "task:2").at("status"), "open");
    EXPECT_TRUE(item(answer, "task:2").at("until").is_null());
    // This hold is still ahead, so the status, its end and the way it was set all come through
    // unchanged.
    EXPECT_EQ(item(answer, "task:3").at("status"), "working");
    EXPECT_EQ(item(answer, "task:3").at("until"), now + kDay);
    EXPECT_EQ(item(answer, "task:3").at("how"), "remind");
    // Done by the user while still overdue: listed as done, and earns nothing more.
    EXPECT_EQ(item(answer, "task:4").at("status"), "resolved");
    EXPECT_EQ(item(answer, "task:4").at("how"), "done");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risk_events"), events_before);
    // Only the risk closed in the first map has earned anything.
    EXPECT_EQ(answer.at("stats").at("points"), 30);
    // Two risks in the register are closed by now, tasks 4 and 9, and both are listed.
    EXPECT_EQ(answer.at("stats").at("recent").size(), 2u);

    // The level follows the item, the peak keeps the highest.
    mail.exec("UPDATE tasks SET due = " + std::to_string(now - kHour) + " WHERE id = 1");
    map();
    // One hour late is level 2, down from the 3 it had at four days. The peak must not follow it
    // down, since the points for closing are worked out from the peak.
    EXPECT_EQ(text("SELECT level || '/' || peak FROM risks WHERE key = 'task:1'"), "2/3");
}

// Two entries are set up that a map of "a1" cannot find: one belongs to the other mailbox and one
// has no task. If such a map could write, it would close both, though the first is still overdue.
TEST_F(RiskCommands, AMapOfSomeMailboxesOnlyReadsTheRegister) {
    mail.mailbox("a2", "inbox");
    task(1, "a1", "todo", "Сдать отчёт", now - 4 * kDay);
    task(2, "a2", "todo", "Подписать акт", now - kDay);
    risk("task:2", 2, "open");
    risk("task:9", 1, "open");

    const auto some = map(json::Value::array({"a1"}));
    EXPECT_EQ(some.at("partial"), true);
    EXPECT_EQ(keys(some), std::vector<std::string>{"task:1 overdue_mine 3"});
    EXPECT_EQ(item(some, "task:1").at("status"), "open");
    // The item is not in the register, so its first sighting is simply the time of this map.
    EXPECT_GE(item(some, "task:1").at("firstSeen").get<std::int64_t>(), now);
    // Still the two entries set up above: neither was closed, and the risk found in "a1" was not
    // added.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risks WHERE status = 'open'"), 2) << "nothing written, nothing closed";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risk_events"), 0);

    // Every mailbox, or more entries than mailboxes: a whole map.
    for (const auto& accounts : {json::Value::array({"a1", "a2"}), json::Value::array({"a1", "zz", "yy"})}) {
        // The second list names two mailboxes that do not exist, yet its three entries against two
        // mailboxes make the map whole.
        EXPECT_EQ(map(accounts).at("partial"), false) << accounts;
    }
    // The counterpart of the partial case: a whole map does close a risk it no longer finds.
    EXPECT_EQ(text("SELECT status FROM risks WHERE key = 'task:9'"), "resolved");
}

// Closing a risk earns ten points per level of its peak, up to 30: peak 2 gives 20, and peak 5
// gives 30. Accepting earns a third of that, rounded down: 30, 20 and 10 become 10, 6 and 3. In
// these cases a reminder or a reply earns 5, starting work 2, and reopening or snoozing nothing.
TEST_F(RiskCommands, ActionsChangeTheRiskAndEarnPoints) {
    struct Case {
        const char* action;
        int peak;
        std::int64_t points;
        const char* status;
        // Empty means the action leaves no end time on the risk.
        std::optional<std::int64_t> hold;  // until − now
        const char* how;
        bool closed;
    };
    const Case cases[] = {
        {"done", 2, 20, "resolved", std::nullopt, "done", true},
        {"resolve", 5, 30, "resolved", std::nullopt, "manual", true},
        {"accept", 3, 10, "accepted", std::nullopt, "accepted", true},
        {"accept", 1, 3, "accepted", std::nullopt, "accepted", true},
        {"accept", 2, 6, "accepted", std::nullopt, "accepted", true},
        {"reopen", 3, 0, "open", std::nullopt, "", false},
        {"snooze", 3, 0, "snoozed", 7 * kDay, "", false},
        {"remind", 3, 5, "working", 3 * kDay, "remind", false},
        {"reply", 1, 5, "working", 2 * kDay, "reply", false},
        {"work", 2, 2, "working", 3 * kDay, "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string key = "task:" + std::to_string(++n);
        // Each risk starts as resolved and gets an old end time and closing time, so the checks
        // also prove that an action replaces or clears what an earlier one left.
        risk(key, c.peak, "resolved");
        mail.exec("UPDATE risks SET until = 1, resolved_at = 1 WHERE key = '" + key + "'");
        // The command reads the clock itself, so its time is checked against a reading before and
        // one after the call.
        const auto before = time::unix_seconds_now();
        EXPECT_EQ(call("risk_act", {{"key", key}, {"action", c.action}}), c.points) << c.action << c.peak;
        const auto after = time::unix_seconds_now();
        EXPECT_EQ(text("SELECT status || '/' || how FROM risks WHERE key = '" + key + "'"),
                  std::string(c.status) + "/" + c.how);
        const auto at = scalar("SELECT status_at FROM risks WHERE key = '" + key + "'");
        EXPECT_GE(at, before);
        EXPECT_LE(at, after);
        // Measured from the stored time of the action, so the hold must match to the second; -1
        // stands for NULL in this query and the next.
        EXPECT_EQ(scalar("SELECT COALESCE(until - status_at, -1) FROM risks WHERE key = '" + key + "'"),
                  c.hold.value_or(-1))
            << c.action;
        // A closing action writes the same moment as both its status time and its closing time;
        // the others must clear the old closing time.
        EXPECT_EQ(scalar("SELECT COALESCE(resolved_at, -1) FROM risks WHERE key = '" + key + "'"), c.closed ? at : -1)
            << c.action;
        // The journal line has to carry the action, the points given to the user and the very time
        // stored on the risk; the last "1" is that comparison coming out true.
        EXPECT_EQ(text("SELECT event || '/' || points || '/' || (at = " + std::to_string(at) +
                       ") FROM risk_events WHERE key = '" + key + "'"),
                  std::string(c.action) + "/" + std::to_string(c.points) + "/1");
    }
    // One event for each action, including those that earn no points, since the page has to redraw
    // the risk anyway.
    EXPECT_EQ(events_named("risks-updated"), n);

    // Taking a risk up earns once.
    EXPECT_EQ(call("risk_act", {{"key", "task:10"}, {"action", "work"}}), 0);
    // The last case left this risk in work, so the repeated action changes nothing in its status
    // and pays 0, which keeps repeated clicks from collecting points.
    EXPECT_EQ(text("SELECT status FROM risks WHERE key = 'task:10'"), "working");
    // A key the register does not hold: logged at level-1 points, no risk made.
    EXPECT_EQ(call("risk_act", {{"key", "tg:5"}, {"action", "done"}}), 10);
    // The action only writes to the journal here; adding entries to the register is left to the
    // map.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risks WHERE key = 'tg:5'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risk_events WHERE key = 'tg:5'"), 1);
}

TEST_F(RiskCommands, AnUnknownActionChangesNothing) {
    risk("task:1", 2, "open");
    // The names are matched exactly: a capital letter, a trailing space or an empty text is
    // refused, and the refusal repeats the text as given.
    for (const char* action : {"Done", "close", "", "done "})
        EXPECT_EQ(failure("risk_act", {{"key", "task:1"}, {"action", action}}),
                  std::string("неизвестное действие: ") + action);
    // Leaving the argument out fails differently from an unknown name, so only the mention of the
    // argument is checked.
    EXPECT_NE(failure("risk_act", {{"key", "task:1"}}).find("action"), std::string::npos);
    EXPECT_EQ(text("SELECT status FROM risks WHERE key = 'task:1'"), "open");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM risk_events"), 0);
    EXPECT_EQ(events_named("risks-updated"), 0);

    // A store that refuses the journal line keeps the risk as it was.
    mail.exec("CREATE TRIGGER refuse BEFORE INSERT ON risk_events BEGIN SELECT RAISE(ABORT, 'журнал закрыт'); END");
    // The trigger lets the risk be updated but rejects the journal line. Both must hold or
    // neither, otherwise a risk could be closed with no record of its points.
    EXPECT_EQ(failure("risk_act", {{"key", "task:1"}, {"action", "done"}}).rfind("хранилище: ", 0), 0u);
    EXPECT_EQ(text("SELECT status FROM risks WHERE key = 'task:1'"), "open");
    // The event is sent only after the store has accepted the action, so a failed one does not
    // make the page read again.
    EXPECT_EQ(events_named("risks-updated"), 0);
}

}  // namespace
}  // namespace vrk::test
