// The built executable driven end to end through its headless shell: requests
// on standard input reach the real dispatcher and store of the data folder,
// answers come back a line each, and the end of the input or a termination
// signal ends the process with exit code 0. The store is opened as the
// application opens it: a letter a crashed run left "sending" is failed before
// any command runs. Besides, what the executable does before any window: its
// options, and a start without a display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/log_folder.hpp"
#include "app/shell/run_markers.hpp"
#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// Bounds each single read or wait on the child process, not a whole test, so a child that hangs
// ends as a failed expectation instead of blocking the run.
constexpr auto kLimit = std::chrono::seconds(60);

struct Finished {
    // Stays -1 when the process has not ended within the limit. The tests expect 0, 1 or 2, so a
    // hang can't be taken for an expected end.
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
};

// The executable with `args`, the Logs folder under `state`.
test::AppProcess start_executable(const std::vector<std::string>& args, const std::filesystem::path& state,
                                  std::map<std::string, std::optional<std::string>> env = {}) {
    // The folder has to exist before the start, because the child's standard error is written to a
    // file inside it.
    std::filesystem::create_directories(state);
    // Set after the caller's variables, so these two win over whatever env holds. The state folder
    // keeps the logs and run markers inside the test's own directory, and an empty optional takes
    // VRK_LOG out of the child's environment, so a setting of the developer's shell can't change
    // what is logged.
    env["XDG_STATE_HOME"] = state.string();
    env["VRK_LOG"] = std::nullopt;
    return test::AppProcess(VRK_EXECUTABLE, {args, std::move(env), state / "stderr.txt"});
}

// Runs the executable, feeds it `input`, closes its input and waits for its end.
Finished run_executable(const std::vector<std::string>& args, const std::string& input,
                        const std::filesystem::path& state,
                        std::map<std::string, std::optional<std::string>> env = {}) {
    auto app = start_executable(args, state, std::move(env));
    // The answers are a few lines: everything is written before reading.
    app.write_input(input);
    // The end of the input is what ends a headless session. Without this call the child would go
    // on waiting for requests, and reading its output to the end would run into the limit.
    app.close_input();
    Finished finished;
    finished.lines = app.read_lines_to_end(kLimit);
    finished.exit_code = app.wait(kLimit).value_or(-1);
    // Taken after the wait, when the child has written its last words to standard error.
    finished.errors = app.errors();
    return finished;
}

// The same folder the child derives from XDG_STATE_HOME, so a test can look at the run markers of
// a process that has already ended.
std::filesystem::path logs_under(const std::filesystem::path& state) { return state / shell::kProductFolder / "Logs"; }

// Finds an answer wherever it stands in the output, since events and other answers may come before
// it. The id is compared as JSON text: "1" finds the number 1, while a string id would carry its
// quotes. If no line fits, the returned text says so and shows up in the failed comparison.
std::string line_of_id(const std::vector<std::string>& lines, const std::string& id) {
    for (const auto& line : lines) {
        auto value = json::parse_strict(line);
        if (value && value->is_object() && value->contains("id") && json::to_json_text((*value)["id"]) == id)
            return line;
    }
    return "(no answer with id " + id + ")";
}

// A data folder whose store holds what `sql` puts there.
void seed_data_folder(const std::filesystem::path& data, const std::string& sql) {
    // Opening the store on a new file also makes its tables, which is why the SQL can insert at
    // once. The store is a local, so it is closed before the caller starts the executable on the
    // same file.
    std::filesystem::create_directories(data);
    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    // ASSERT needs a function that returns void and leaves only this function: the calling test
    // runs on with the failure recorded, so its later expectations may fail as a consequence.
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto seeded = store->lock()->exec_batch(sql);
    ASSERT_TRUE(seeded.ok()) << seeded.error().text();
}

TEST(HeadlessExecutable, ServesRequestsAgainstTheDataFolderUntilItsInputEnds) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    // A letter the last run was sending when it ended.
    seed_data_folder(data,
                     "INSERT INTO scheduled (account_id, payload, send_at, status, created_at) "
                     "VALUES ('gmail:a@b.c', '{}', 1, 'sending', 1);"
                     "INSERT INTO settings (key, value) VALUES ('busy_share', '0');");

    // Eight lines go in: seven requests and one that is not JSON. The requests are chosen so that
    // each takes another way through the dispatcher: a stored setting, an unknown name, a required
    // argument left out, an argument nobody asked for, and a restart in the middle of the input.
    const Finished run = run_executable(
        {"--headless", "--data-dir", data.string()},
        "{\"id\":1,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n"
        "{\"id\":2,\"cmd\":\"Accounts\",\"args\":{}}\n"
        "это не запрос\n"
        "{\"id\":3,\"cmd\":\"history_all_get\",\"args\":{}}\n"
        "{\"id\":4,\"cmd\":\"stage_chunk\",\"args\":{\"id\":\"0123456789abcdef\",\"data\":\"YWJj\"}}\n"
        "{\"id\":5,\"cmd\":\"mailto_take\",\"args\":{\"unused\":1}}\n"
        "{\"id\":6,\"cmd\":\"app_restart\",\"args\":{}}\n"
        "{\"id\":7,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n",
        temp.path() / "state");

    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Every request is answered but the restart's, after which a new start
    // of the application serves the rest of the input.
    std::string all;
    for (const auto& l : run.lines) all += l + "\n";
    // Ids 1, 2, 3, 4, 5 and 7 and the null id of the unreadable line make seven; request 6 has no
    // answer of its own.
    ASSERT_EQ(run.lines.size(), 7u) << all << run.errors;
    // False comes from the seeded busy_share of '0'. A fresh data folder answers true, as the
    // signal test below shows, so this also proves that the store of the given folder is the one
    // being read.
    EXPECT_EQ(line_of_id(run.lines, "1"), R"({"id":1,"value":false})");
    // Command names are matched with their case: "accounts" is a command, "Accounts" is not.
    EXPECT_EQ(line_of_id(run.lines, "2"), R"({"id":2,"error":"Command Accounts not found"})");
    EXPECT_EQ(line_of_id(run.lines, "3"),
              R"({"id":3,"error":"invalid args `accountId` for command `history_all_get`: command history_all_get missing required key accountId"})");
    EXPECT_EQ(line_of_id(run.lines, "4"), R"({"id":4,"value":3})");
    // An argument the command does not know is ignored, not refused, unlike a required one that is
    // left out.
    EXPECT_EQ(line_of_id(run.lines, "5"), R"({"id":5,"value":[]})");
    // The last line must be request 7's. It stands behind the restart in the input, so its answer
    // shows that the lines not yet served were carried over to the new start, which read the same
    // setting again.
    EXPECT_EQ(run.lines.back(), R"({"id":7,"value":false})");
    // A line that can't be parsed has no id to answer to, so it gets a null one. Only the
    // beginning is compared, since the parser's own words follow it.
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& l) { return l.starts_with(R"({"id":null,"error":"запрос не разобран: )"); }),
              1);

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    auto row = store->lock()->query_row("SELECT status, error FROM scheduled", {}, [](const store::Row& r) {
        return std::make_pair(r.text(0), r.opt_text(1));
    });
    ASSERT_TRUE(row.ok()) << row.error().text();
    // The seeded send time of 1 is long past, yet the letter must not go back to waiting: whether
    // it left before the run ended is unknown, and a second sending could deliver it twice.
    EXPECT_EQ(row->first, "failed");
    EXPECT_TRUE(row->second && !row->second->empty());
}

TEST(HeadlessExecutable, AReadingSessionOverAStoredMailbox) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    // The letters are dated from the present, 100 and 200 seconds back, so the payment letter is
    // the newer one and comes first in the listing.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    {
        // The inner block closes the connection and then the store before the executable opens the
        // same file.
        std::filesystem::create_directories(data);
        auto store = store::Store::open_file((data / "vrk.sqlite").string());
        ASSERT_TRUE(store.ok()) << store.error().text();
        auto conn = store->lock();
        // The second mailbox is stored under its encoded IMAP name, the modified UTF-7 of the mail
        // protocol. Request 6 expects it back as readable Russian, while 'INBOX' is shown as it is
        // stored.
        ASSERT_TRUE(conn->exec_batch(
                            "INSERT INTO accounts (id, provider, email, label, created_at) "
                            "VALUES ('demo:me@corp.ru', 'demo', 'me@corp.ru', 'Я', 1);"
                            "INSERT INTO mailboxes (id, account_id, name, role) VALUES "
                            "(1, 'demo:me@corp.ru', 'INBOX', 'inbox'), "
                            "(2, 'demo:me@corp.ru', '&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-', 'sent');")
                        .ok());
        ASSERT_TRUE(conn->execute("INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, "
                                  "from_addr, to_addrs, subject, date, body_text, thread_key) VALUES "
                                  "(1, 'demo:me@corp.ru', 1, 1, '<pay@corp.ru>', 'Шеф', 'boss@corp.ru', "
                                  "'me@corp.ru', 'Счёт на оплату', ?1, 'Прошу оплатить счёт до пятницы.', 't1'), "
                                  "(2, 'demo:me@corp.ru', 1, 2, '<news@corp.ru>', 'Отдел', 'team@corp.ru', "
                                  "'all@corp.ru', 'Новости отдела', ?2, 'Всё идёт по плану.', 't2')",
                                  {now - 100, now - 200})
                        .ok());
        // An open alert on the first letter only. It is read back three ways: as the tag in the
        // listing of request 1, as the alert within the letter of request 3, and as the one hit of
        // the "alerts" filter in request 13.
        ASSERT_TRUE(conn->execute("INSERT INTO alerts (message_id, kind, status, payload, created_at) VALUES "
                                  "(1, 'requisites_changed', 'open', ?1, 0)",
                                  {R"({"counterparty":"corp.ru","before":{"inn":null,"bik":"044525225","account":"1"},)"
                                   R"("after":{"inn":null,"bik":"044525974","account":"2"},"recipientTypeChanged":false,)"
                                   R"("priorEvidence":1})"})
                        .ok());
    }

    const std::string account = R"("accountId":"demo:me@corp.ru")";
    // The requests of one run may be served side by side, so the answers must not hang on their
    // order. The rename in 10 and the seen flag set in 12 change a label and a flag of letter 2
    // that no answer below is compared on, and 11 is refused, which leaves the alert open for the
    // others.
    const Finished run = run_executable(
        {"--headless", "--data-dir", data.string()},
        "{\"id\":1,\"cmd\":\"messages\",\"args\":{}}\n"
        "{\"id\":2,\"cmd\":\"search\",\"args\":{\"query\":\"оплат\"}}\n"
        "{\"id\":3,\"cmd\":\"message\",\"args\":{\"id\":1,\"peek\":true}}\n"
        "{\"id\":4,\"cmd\":\"message_by_mid\",\"args\":{\"mid\":\"<<pay@corp.ru>>\"}}\n"
        "{\"id\":5,\"cmd\":\"folders\",\"args\":{" + account + "}}\n"
        "{\"id\":6,\"cmd\":\"folder_stats\",\"args\":{" + account + "}}\n"
        "{\"id\":7,\"cmd\":\"important_ids\",\"args\":{}}\n"
        "{\"id\":8,\"cmd\":\"thread\",\"args\":{" + account + ",\"key\":\"t1\",\"peek\":true}}\n"
        "{\"id\":9,\"cmd\":\"vip_stop_mid\",\"args\":{\"mid\":\"pay@corp.ru\"}}\n"
        "{\"id\":10,\"cmd\":\"rename_account\",\"args\":{" + account + ",\"label\":\"Почта\"}}\n"
        "{\"id\":11,\"cmd\":\"resolve_alert\",\"args\":{\"alertId\":1,\"status\":\"Open\"}}\n"
        "{\"id\":12,\"cmd\":\"set_seen\",\"args\":{\"id\":2,\"seen\":true}}\n"
        "{\"id\":13,\"cmd\":\"query_messages\",\"args\":{\"query\":{\"filter\":\"alerts\",\"limit\":0}}}\n"
        "{\"id\":14,\"cmd\":\"query_messages\",\"args\":{\"query\":[null,\"inbox\",true,null,null,\"плану\"]}}\n"
        "{\"id\":15,\"cmd\":\"semantic_status\",\"args\":{}}\n"
        "{\"id\":16,\"cmd\":\"semantic_search\",\"args\":{\"query\":\"оплата\"}}\n",
        temp.path() / "state");
    ASSERT_EQ(run.exit_code, 0) << run.errors;

    // The expectation in here is not fatal, because a lambda that returns a value can't use
    // ASSERT. An answer without a value is reported with its line and gives a null, and the checks
    // that use it go on from there.
    const auto value = [&](const char* id) {
        auto line = json::parse_strict(line_of_id(run.lines, id));
        EXPECT_TRUE(line && line->contains("value")) << line_of_id(run.lines, id);
        return line && line->contains("value") ? (*line)["value"] : json::Value();
    };
    const auto listed = value("1");
    // Fatal, since the next lines index into the list.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["subject"], "Счёт на оплату");
    EXPECT_EQ(listed[0]["tags"][0]["label"], "Реквизиты изменились");
    EXPECT_EQ(value("2").size(), 1u);
    EXPECT_EQ(value("3")["alerts"][0]["status"], "open");
    // Asked with peek set, so opening the letter must leave it unread.
    EXPECT_EQ(value("3")["seen"], false);
    // The id was sent in doubled angle brackets and the stored one has a single pair, yet letter 1
    // is found. Request 9 names the same letter with no brackets at all.
    EXPECT_EQ(value("4"), 1);
    EXPECT_EQ(json::to_json_text(value("5")), R"(["inbox","sent"])");
    // Keys in the record's own order, as the front end receives them.
    EXPECT_EQ(line_of_id(run.lines, "6"),
              R"({"id":6,"value":[{"role":"inbox","name":"INBOX","stored":2,"remote":0},{"role":"sent","name":"Отправленные","stored":0,"remote":0}]})");
    EXPECT_EQ(json::to_json_text(value("7")), "[1]");
    EXPECT_EQ(value("8").size(), 1u);
    EXPECT_EQ(value("9"), true);
    EXPECT_TRUE(value("10").is_null());
    // Status words are matched with their case, so "Open" is refused although "open" is allowed.
    EXPECT_EQ(line_of_id(run.lines, "11"),
              R"({"id":11,"error":"invalid args `status` for command `resolve_alert`: unknown variant `Open`, expected one of `open`, `verified`, `expected`"})");
    EXPECT_TRUE(value("12").is_null());
    // A limit of 0 returns no items, but the total still counts every match, so a caller can ask
    // for the number alone.
    EXPECT_EQ(line_of_id(run.lines, "13"), R"({"id":13,"value":{"items":[],"total":1}})");
    // Here the query came as an array, its fields given by position instead of by name. The word
    // in the sixth place occurs only in the body of letter 2.
    EXPECT_EQ(value("14")["total"], 1);
    EXPECT_EQ(value("14")["items"][0]["subject"], "Новости отдела");
    // Search by meaning answers here too: off, no model yet, so no search.
    EXPECT_EQ(line_of_id(run.lines, "15"),
              R"({"id":15,"value":{"downloaded":false,"enabled":false,"indexed":0,"ready":false,"total":2}})");
    EXPECT_EQ(line_of_id(run.lines, "16"),
              R"({"id":16,"error":"поиск по смыслу не готов: модель поиска ещё не загружена"})");

    // The rename and the seen flag were answered with null, which says nothing about what was
    // written. The store is opened again after the child has ended to see the values themselves.
    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    auto conn = store->lock();
    EXPECT_EQ(*conn->query_row("SELECT label FROM accounts", {}, [](const store::Row& r) { return r.text(0); }),
              "Почта");
    EXPECT_EQ(*conn->query_row("SELECT seen FROM messages WHERE id = 2", {}, [](const store::Row& r) { return r.integer(0); }),
              1);
}

// Builds one request line. Both cmd and args are pasted in as they are: args must already be valid
// JSON without line breaks, because the newline at the end is what closes the request.
std::string request(int id, const std::string& cmd, const std::string& args) {
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}\n";
}

// Compares whole lines, so an event has to match in its key order and payload too. Where it stands
// among the answers does not matter.
bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Requests of one run are served side by side, so each run holds only requests
// that do not depend on one another; the next run sees what the last one stored.
TEST(HeadlessExecutable, TheWritingMovingAndLetterFileCommandsAnswerASession) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    // The demo mailbox holds the letter that is moved and whose attachment is asked for; the other
    // account is the sender of the scheduled letter. The message has to list an attachment, as the
    // refusal expected for request 7 is the demo mailbox's, for the attachment at index 0.
    seed_data_folder(data,
                     "INSERT INTO accounts (id, provider, email, label, created_at) VALUES "
                     "('demo:demo@example.org', 'demo', 'demo@example.org', 'Демо', 1), "
                     "('custom:me@corp.ru', 'custom', 'me@corp.ru', 'Я', 2);"
                     "INSERT INTO mailboxes (id, account_id, name, role, uid_validity) VALUES "
                     "(1, 'demo:demo@example.org', 'INBOX', 'inbox', 7);"
                     "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, date, attachments) "
                     "VALUES (1, 'demo:demo@example.org', 1, 5, 'demo-1@example.org', 'Демо', 1, "
                     "'[{\"name\":\"отчёт.pdf\",\"size\":10,\"mime\":\"application/pdf\"}]');");
    const std::string letter = R"({"to":"a@corp.ru","subject":"Позже","body":"Текст"})";
    const std::string signature = R"({"id":0,"name":" Подпись ","html":"<b>П</b>","text":"П","isDefault":false})";
    // Carries its own JSON quotes, because it is put straight behind "error": in the expected
    // lines.
    const std::string demo_text =
        "\"не найдено: в демо-ящике письма и вложения вымышленные — открыть файл нельзя\"";
    const std::vector<std::string> args{"--headless", "--data-dir", data.string()};

    // The two moves name the same letter, but "Trash" is not a known action and is refused, so
    // only the archiving can change it, whichever of the two is served first. The sending time of
    // 4000000000 lies in the year 2096, which keeps the scheduled letter waiting through the whole
    // test.
    const Finished changes = run_executable(
        args,
        request(1, "save_signature", "{\"signature\":" + signature + "}") +
            request(2, "save_draft", R"({"mode":"new","payload":"{}","subject":"Тема","recipients":""})") +
            request(3, "schedule_send",
                    R"({"accountId":"custom:me@corp.ru","sendAt":4000000000,"out":)" + letter + "}") +
            request(4, "move_messages", R"({"ids":[1],"action":"Trash"})") +
            request(5, "move_messages", R"({"ids":[1],"action":"archive"})") +
            request(6, "set_sender_name", R"({"accountId":"custom:me@corp.ru","name":" Я "})") +
            request(7, "open_attachment", R"({"id":1,"index":0,"save":false})") +
            request(8, "load_full", R"({"id":1})"),
        temp.path() / "state");
    ASSERT_EQ(changes.exit_code, 0) << changes.errors;
    // The signature went in with id 0, blanks around its name and isDefault false. It comes back
    // with id 1 and the name trimmed, and as the first signature it has become the default one.
    EXPECT_EQ(line_of_id(changes.lines, "1"),
              R"({"id":1,"value":[{"id":1,"name":"Подпись","html":"<b>П</b>","text":"П","isDefault":true}]})");
    EXPECT_EQ(line_of_id(changes.lines, "2"), R"({"id":2,"value":1})");
    EXPECT_EQ(line_of_id(changes.lines, "3"), R"({"id":3,"value":1})");
    EXPECT_EQ(line_of_id(changes.lines, "4"), R"({"id":4,"error":"разбор письма: неизвестное действие Trash"})");
    EXPECT_EQ(line_of_id(changes.lines, "5"), R"({"id":5,"value":null})");
    EXPECT_EQ(line_of_id(changes.lines, "6"), R"({"id":6,"value":null})");
    EXPECT_EQ(line_of_id(changes.lines, "7"), R"({"id":7,"error":)" + demo_text + "}");
    EXPECT_EQ(line_of_id(changes.lines, "8"), R"({"id":8,"error":)" + demo_text + "}");
    // Events share the output with the answers and may stand anywhere between them, so they are
    // looked for in all lines.
    EXPECT_TRUE(has_line(changes.lines, R"({"event":"mail-updated","payload":1})"));
    EXPECT_TRUE(has_line(changes.lines, R"({"event":"proposals-updated","payload":null})"));

    const Finished reads = run_executable(
        args,
        request(1, "signatures", "{}") + request(2, "drafts", "{}") + request(3, "list_scheduled", "{}") +
            request(4, "undo_move", R"({"ids":[1]})"),
        temp.path() / "state");
    ASSERT_EQ(reads.exit_code, 0) << reads.errors;
    // The list must read the same in a new process as it did right after saving, which shows that
    // the signature was stored and not only echoed.
    EXPECT_EQ(line_of_id(reads.lines, "1"), line_of_id(changes.lines, "1"));
    EXPECT_NE(line_of_id(reads.lines, "2").find(R"("subject":"Тема")"), std::string::npos) << line_of_id(reads.lines, "2");
    // The recipient, subject and snippet come from the stored letter: "Текст" is the whole of its
    // short body.
    EXPECT_EQ(line_of_id(reads.lines, "3"),
              R"({"id":3,"value":[{"id":1,"accountId":"custom:me@corp.ru","sendAt":4000000000,"status":"pending",)"
              R"("error":null,"to":"a@corp.ru","subject":"Позже","snippet":"Текст"}]})");
    // Takes back the archiving of the first run. The null tells nothing by itself; the query at
    // the end of the test looks at the letter's pending column.
    EXPECT_EQ(line_of_id(reads.lines, "4"), R"({"id":4,"value":null})");

    // This run relies on what the first one stored: scheduled letter 1, signature 1 and draft 1.
    // Draft 7 does not exist, and deleting it is still answered with null, not with an error.
    const Finished more = run_executable(
        args,
        request(1, "reschedule", R"({"id":1,"sendAt":4000000001})") + request(2, "set_default_signature", "{}") +
            request(3, "trash_draft", R"({"id":1})") + request(4, "delete_draft", R"({"id":7})"),
        temp.path() / "state");
    ASSERT_EQ(more.exit_code, 0) << more.errors;
    EXPECT_EQ(line_of_id(more.lines, "1"), R"({"id":1,"value":null})");
    // Called without an id, the command leaves no signature as the default: the only one there
    // turns from true to false but stays in the list.
    EXPECT_EQ(line_of_id(more.lines, "2"),
              R"({"id":2,"value":[{"id":1,"name":"Подпись","html":"<b>П</b>","text":"П","isDefault":false}]})");
    EXPECT_EQ(line_of_id(more.lines, "3"), R"({"id":3,"value":null})");
    EXPECT_EQ(line_of_id(more.lines, "4"), R"({"id":4,"value":null})");

    const Finished last = run_executable(
        args, request(1, "cancel_scheduled", R"({"id":1})") + request(2, "delete_signature", R"({"id":1})") +
                  request(3, "drafts", "{}"),
        temp.path() / "state");
    ASSERT_EQ(last.exit_code, 0) << last.errors;
    // Cancelling gives the letter back whole, so that it can be edited again. The fields that were
    // not sent with it, such as cc, html and references, are filled with their empty values.
    EXPECT_EQ(line_of_id(last.lines, "1"),
              R"({"id":1,"value":{"to":"a@corp.ru","cc":"","subject":"Позже","body":"Текст","html":null,)"
              R"("inReplyTo":null,"references":[],"attachments":[],"forwardOf":null,"calendar":null,"fromAddr":null}})");
    EXPECT_EQ(line_of_id(last.lines, "2"), R"({"id":2,"value":[]})");
    EXPECT_EQ(line_of_id(last.lines, "3"), R"({"id":3,"value":[]})");

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    // Four results are joined into one text. In SQL a NULL in any part would make the whole NULL,
    // so pending is tested with IS NULL, which gives 1 or 0. The expected "1|Я|draft,signature|0"
    // reads: move undone, sender name trimmed, both deleted entries in the trash, nothing
    // scheduled. The inner ORDER BY puts the kinds in a fixed order.
    auto row = store->lock()->query_row(
        "SELECT (SELECT pending IS NULL FROM messages WHERE id = 1) || '|' || "
        "(SELECT sender_name FROM accounts WHERE id = 'custom:me@corp.ru') || '|' || "
        "(SELECT group_concat(kind, ',') FROM (SELECT kind FROM trash ORDER BY kind)) || '|' || "
        "(SELECT COUNT(*) FROM scheduled)",
        {}, [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(*row, "1|Я|draft,signature|0");
}

TEST(HeadlessExecutable, TheTaskAndProposalCommandsAnswerASession) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    // Only message 1 exists, so the proposal from message 2 has something to fail on.
    seed_data_folder(data,
                     "INSERT INTO accounts (id, provider, email, label, created_at) VALUES "
                     "('custom:me@corp.ru', 'custom', 'me@corp.ru', 'Я', 1);"
                     "INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, 'custom:me@corp.ru', "
                     "'INBOX', "
                     "'inbox');"
                     "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, date, "
                     "attachments) "
                     "VALUES (1, 'custom:me@corp.ru', 1, 5, '<s1@corp.ru>', 'Смета', 1700000000, '[]');");
    // The requests of one session run side by side, so each session holds
    // only requests that do not depend on one another.
    const auto session = [&](const std::string& input) {
        return run_executable({"--headless", "--data-dir", data.string()}, input, temp.path() / "state");
    };
    // A null id asks for a new task. No account is given: it has to be found through message 1,
    // and the next session checks that it was.
    const Finished made =
        session(request(1, "save_task",
                        R"({"id":null,"kind":"todo","title":"Проверить смету","due":null,"who":"","remindAt":null,)"
                        R"("messageId":1,"quote":"Смета во вложении"})") +
                request(2, "propose_from_message",
                        R"({"messageId":1,"kind":"deadline","title":"Смета до 20-го","start":2000000000})") +
                request(3, "propose_from_message", R"({"messageId":2,"kind":"deadline","title":"Смета"})"));
    ASSERT_EQ(made.exit_code, 0) << made.errors;
    EXPECT_EQ(line_of_id(made.lines, "1"), R"({"id":1,"value":1})");
    EXPECT_EQ(line_of_id(made.lines, "2"), R"({"id":2,"value":"added"})");
    EXPECT_EQ(line_of_id(made.lines, "3"), R"({"id":3,"error":"не найдено: письмо 2"})");
    EXPECT_TRUE(has_line(made.lines, R"({"event":"proposals-updated","payload":null})"));

    const Finished read =
        session(request(1, "tasks", R"({"accounts":["custom:me@corp.ru"]})") + request(2, "proposals", "{}"));
    ASSERT_EQ(read.exit_code, 0) << read.errors;
    // The task's line is searched for fragments instead of being compared whole, which leaves its
    // other fields out of the test. The fragments hold what was taken from the message: its
    // account, and its message id as the source reference.
    const std::string task = line_of_id(read.lines, "1");
    EXPECT_NE(task.find(R"("accountId":"custom:me@corp.ru","kind":"todo","title":"Проверить смету")"),
              std::string::npos)
        << task;
    EXPECT_NE(task.find(R"("source":"mail","sourceRef":"<s1@corp.ru>")"), std::string::npos) << task;
    // The proposal was sent without a quote, which is stored as an empty text, not as null.
    EXPECT_NE(line_of_id(read.lines, "2").find(R"("kind":"deadline","quote":"","title":"Смета до 20-го")"),
              std::string::npos)
        << line_of_id(read.lines, "2");

    // Task and proposal are both number 1, each in its own table, so the two requests do not meet.
    const Finished moved = session(request(1, "move_task", R"({"id":1,"column":"waiting","position":0.5})") +
                                   request(2, "decline_proposal", R"({"id":1})"));
    ASSERT_EQ(moved.exit_code, 0) << moved.errors;
    EXPECT_EQ(line_of_id(moved.lines, "1"), R"({"id":1,"value":null})");
    EXPECT_EQ(line_of_id(moved.lines, "2"), R"({"id":2,"value":null})");

    // A session of its own, after the move: the copy in the trash must show the column the task
    // was moved to.
    const Finished deleted = session(request(1, "delete_task", R"({"id":1})"));
    ASSERT_EQ(deleted.exit_code, 0) << deleted.errors;
    EXPECT_EQ(line_of_id(deleted.lines, "1"), R"({"id":1,"value":null})");

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    // The comparison with instr gives 1 if the trashed copy of the task contains "waiting" in
    // quotes, so "0|Проверить смету 1|declined" says that no task is left, that the trash holds it
    // with its new column, and that the proposal was declined.
    auto row = store->lock()->query_row(
        "SELECT (SELECT COUNT(*) FROM tasks) || '|' || (SELECT title || ' ' || (instr(data, "
        "'\"waiting\"') > 0) "
        "FROM trash WHERE kind = 'task') || '|' || (SELECT status FROM proposals)",
        {}, [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(*row, "0|Проверить смету 1|declined");
}

// The lines that answer requests, without the events between them, by id.
std::vector<std::string> answers_by_id(const Finished& run) {
    std::vector<std::string> answers;
    // Answers are told from events by their first key. Each id is read as an int below, so this is
    // for runs whose requests are all well formed; an unreadable line would be answered with a
    // null id.
    for (const auto& line : run.lines)
        if (line.starts_with("{\"id\":")) answers.push_back(line);
    // Sorted as numbers, since as text 10 would come before 9. The order of serving is thereby
    // taken out of the comparison.
    std::sort(answers.begin(), answers.end(), [](const std::string& a, const std::string& b) {
        return json::parse_strict(a).value()["id"].get<int>() < json::parse_strict(b).value()["id"].get<int>();
    });
    return answers;
}

TEST(HeadlessExecutable, AnswersTheMailboxSynchronisationAndSharedMailboxCommands) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    // The shared mailbox is put in directly, with its remote folder name, so that no mail server
    // is needed to find it.
    seed_data_folder(data,
                     "INSERT INTO accounts (id, provider, email, label, created_at) "
                     "VALUES ('custom:mila@example.org', 'custom', 'mila@example.org', 'Мила', 1);"
                     "INSERT INTO shared_boxes (account_id, address, added_at, remote) "
                     "VALUES ('custom:mila@example.org', 'office@example.org', 1, 'Other Users/office');");
    // Requests of one run may be served in any order, so each run asks what
    // does not depend on another request of the same run.
    auto serve = [&](const std::string& input) {
        // The exit code is checked here for each run, and with EXPECT, because the lambda returns
        // a value.
        const Finished run = run_executable({"--headless", "--data-dir", data.string()}, input, temp.path() / "state");
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        return run;
    };
    const std::string account = R"("accountId":"custom:mila@example.org")";
    const std::string unknown = R"("accountId":"custom:nobody@example.org")";

    // The first four requests name an account that is not stored. Synchronising it is answered
    // quietly with null, while the three that work on shared mailboxes say that it was not found.
    // Request 5 spells the address in capitals to show that it is matched without regard to case.
    const Finished changes = serve(
        R"({"id":1,"cmd":"sync_account","args":{)" + unknown + "}}\n" +
        R"({"id":2,"cmd":"discover_shared_boxes","args":{)" + unknown + "}}\n" +
        R"({"id":3,"cmd":"add_shared_box","args":{)" + unknown + R"(,"address":"hr"}})" + "\n" +
        R"({"id":4,"cmd":"create_shared_folder","args":{)" + unknown + R"(,"address":"hr","name":"Отчёты"}})" + "\n" +
        R"({"id":5,"cmd":"rename_shared_box","args":{)" + account + R"(,"address":"OFFICE@example.org","name":" Офис "}})" +
        "\n" + R"({"id":6,"cmd":"set_shared_style","args":{)" + account +
        R"(,"address":"office@example.org","icon":"star","color":"#0af"}})" + "\n");
    EXPECT_EQ(answers_by_id(changes),
              (std::vector<std::string>{R"({"id":1,"value":null})",
                                        R"({"id":2,"error":"не найдено: custom:nobody@example.org"})",
                                        R"({"id":3,"error":"не найдено: custom:nobody@example.org"})",
                                        R"({"id":4,"error":"не найдено: custom:nobody@example.org"})",
                                        R"({"id":5,"value":null})", R"({"id":6,"value":null})"}))
        << changes.errors;
    const auto has = [](const Finished& run, const std::string& line) {
        return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
    };
    EXPECT_TRUE(has(changes, R"({"event":"accounts-updated","payload":null})"));
    EXPECT_TRUE(has(changes, R"({"event":"mail-updated","payload":0})"));

    const Finished listed = serve(R"({"id":7,"cmd":"shared_boxes","args":{}})" "\n");
    // Shows what the two changes left behind: the new name without its blanks, the icon and
    // colour, and the address in the spelling it was stored with, not the capitals used for the
    // rename.
    EXPECT_EQ(answers_by_id(listed),
              std::vector<std::string>{
                  R"({"id":7,"value":[{"accountId":"custom:mila@example.org","address":"office@example.org",)"
                  R"("name":"Офис","remote":"Other Users/office","icon":"star","color":"#0af","notify":false,)"
                  R"("unread":0,"stored":0,"folders":[]}]})"});

    const Finished removed = serve(R"({"id":8,"cmd":"remove_shared_box","args":{)" + account +
                                   R"(,"address":"office@example.org"}})" "\n");
    EXPECT_EQ(answers_by_id(removed), std::vector<std::string>{R"({"id":8,"value":null})"});
    EXPECT_TRUE(has(removed, R"({"event":"mail-updated","payload":1})"));
    // Here the list is asked for one account, while the request before the removal named none; the
    // command takes both.
    const Finished empty = serve(R"({"id":9,"cmd":"shared_boxes","args":{)" + account + "}}\n");
    EXPECT_EQ(answers_by_id(empty), std::vector<std::string>{R"({"id":9,"value":[]})"});
}

// The settings' owner card and organisation lines, then "start from scratch":
// the mailboxes and the owner's own entries go, the user's other switches stay.
TEST(HeadlessExecutable, TheOwnerOrganisationAndChatStatusCommandsAndTheDeviceReset) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    seed_data_folder(data,
                     "INSERT INTO accounts (id, provider, email, label, created_at) VALUES "
                     "('custom:mila@example.org', 'custom', 'Mila@Example.org', 'Мила', 1), "
                     "('demo:mila@example.org', 'demo', 'mila@example.org', 'Демо', 2);"
                     "INSERT INTO settings (key, value) VALUES ('owner_names', 'Мила Орлова, Мила'), "
                     "('owner_emails', 'mila@old.example'), ('owner_primary', 'MILA@example.org'), "
                     "('busy_share', '0');");
    auto serve = [&](const std::string& input) {
        const Finished run = run_executable({"--headless", "--data-dir", data.string()}, input, temp.path() / "state");
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        return run;
    };
    const auto value = [](const Finished& run, const char* id) {
        auto line = json::parse_strict(line_of_id(run.lines, id));
        EXPECT_TRUE(line && line->contains("value")) << line_of_id(run.lines, id);
        return line && line->contains("value") ? (*line)["value"] : json::Value();
    };

    const Finished before = serve(R"({"id":1,"cmd":"owner_info","args":{}})" "\n"
                                  R"({"id":2,"cmd":"org_status","args":{}})" "\n"
                                  R"({"id":3,"cmd":"org_rules_refresh","args":{}})" "\n"
                                  R"({"id":10,"cmd":"chat_status","args":{}})" "\n");
    const auto owner = value(before, "1");
    EXPECT_EQ(owner["manualNames"], "Мила Орлова, Мила");
    // The account addresses come in lower case, one for each account, so the same address stands
    // there twice. The chat status below shows the address as it was stored.
    EXPECT_EQ(json::to_json_text(owner["accountAddrs"]), R"(["mila@example.org","mila@example.org"])");
    EXPECT_EQ(json::to_json_text(owner["extraAddrs"]), R"(["mila@old.example"])");
    EXPECT_EQ(owner["primary"], "mila@example.org");
    EXPECT_NE(std::find(owner["names"].begin(), owner["names"].end(), "Мила Орлова"), owner["names"].end())
        << json::to_json_text(owner);
    // Begins behind the account id and closes both the onlyDomains list and the account's object,
    // so the same tail serves each account in the list built next.
    const std::string not_connected =
        R"("connected":false,"org":"","access":"","mode":"","ownModels":false,"service":"","models":false,)"
        R"("admin":false,"onlyDomains":[]})";
    const std::string statuses = R"([{"accountId":"custom:mila@example.org",)" + not_connected +
                                 R"(,{"accountId":"demo:mila@example.org",)" + not_connected + "]}";
    EXPECT_EQ(line_of_id(before.lines, "2"), R"({"id":2,"value":)" + statuses);
    // With no organisation connected, refreshing the rules has nothing to fetch and gives the same
    // list as asking for the status.
    EXPECT_EQ(line_of_id(before.lines, "3"), R"({"id":3,"value":)" + statuses);
    EXPECT_EQ(line_of_id(before.lines, "10"),
              R"({"id":10,"value":[{"accountId":"custom:mila@example.org","email":"Mila@Example.org","state":"off",)"
              R"("server":"","userId":"","org":"","internalDomains":[],"note":"","error":"","awaitingCode":false,)"
              R"("codeFrom":"","codeManual":false,"access":""}]})")
        << "the demo mailbox has no chats";

    // Request 4 leaves out forgetServer and must be refused, as the argument has no default.
    // Request 5 resets the device, and what the next run sees is its work.
    const Finished reset = serve(R"({"id":4,"cmd":"reset_device","args":{}})" "\n"
                                 R"({"id":5,"cmd":"reset_device","args":{"forgetServer":false}})" "\n");
    EXPECT_EQ(answers_by_id(reset),
              (std::vector<std::string>{
                  R"({"id":4,"error":"invalid args `forgetServer` for command `reset_device`: command reset_device missing required key forgetServer"})",
                  R"({"id":5,"value":null})"}))
        << reset.errors;
    // The second search starts from where the first event was found, so this checks the order as
    // well: proposals-updated has to come after contacts-updated.
    const auto contacts = std::find(reset.lines.begin(), reset.lines.end(), R"({"event":"contacts-updated","payload":null})");
    ASSERT_NE(contacts, reset.lines.end());
    EXPECT_NE(std::find(contacts, reset.lines.end(), R"({"event":"proposals-updated","payload":null})"), reset.lines.end());

    const Finished after = serve(R"({"id":6,"cmd":"accounts","args":{}})" "\n"
                                 R"({"id":7,"cmd":"owner_info","args":{}})" "\n"
                                 R"({"id":8,"cmd":"busy_sharing_get","args":{}})" "\n"
                                 R"({"id":9,"cmd":"org_status","args":{}})" "\n");
    EXPECT_EQ(json::to_json_text(value(after, "6")), "[]");
    EXPECT_EQ(line_of_id(after.lines, "7"),
              R"({"id":7,"value":{"names":[],"addrs":[],"signature":"","manualNames":"","about":"","accountAddrs":[],)"
              R"("extraAddrs":[],"primary":""}})");
    // Still false, as seeded. Had the reset removed this switch too, the default would make it
    // true.
    EXPECT_EQ(value(after, "8"), false);
    EXPECT_EQ(json::to_json_text(value(after, "9")), "[]");
}

TEST(HeadlessExecutable, EmptyInputEndsAtOnceHelpIsTheUsageAloneAndWrongOptionsAreRefused) {
    test::TempDir temp;
    const Finished quiet = run_executable({"--headless", "--data-dir", (temp.path() / "data").string()}, "",
                                          temp.path());
    EXPECT_EQ(quiet.exit_code, 0) << quiet.errors;
    EXPECT_TRUE(quiet.lines.empty());
    // The store file is made at the start, even if no request ever comes.
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "data" / "vrk.sqlite"));

    const Finished help = run_executable({"--help"}, "", temp.path());
    EXPECT_EQ(help.exit_code, 0) << help.errors;
    EXPECT_EQ(help.errors, "");
    ASSERT_FALSE(help.lines.empty());
    EXPECT_TRUE(help.lines.front().starts_with("Запуск: vorna ")) << help.lines.front();

    // Exit code 2 stands for options that were refused. A window that can't open ends with 1, as
    // the last test expects.
    const Finished wrong = run_executable({"--headles"}, "", temp.path());
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_TRUE(wrong.errors.starts_with("неизвестный параметр: --headles\n")) << wrong.errors;
    const Finished no_folder = run_executable({"--headless", "--data-dir"}, "", temp.path());
    EXPECT_EQ(no_folder.exit_code, 2);
    // Trusting a test authority is for a session a test drives only: an
    // ordinary window never trusts one.
    const Finished trusting = run_executable({"--test-trust", (temp.path() / "ca.pem").string()}, "", temp.path());
    EXPECT_EQ(trusting.exit_code, 2);
    EXPECT_TRUE(trusting.errors.starts_with("--test-trust допускается только с --headless или --webdriver\n"))
        << trusting.errors;
    const Finished both = run_executable({"--headless", "--webdriver"}, "", temp.path());
    EXPECT_EQ(both.exit_code, 2);
    // The option is allowed together with --headless, so the refusal here is for the file, which
    // does not exist.
    const Finished unreadable = run_executable(
        {"--headless", "--test-trust", (temp.path() / "absent.pem").string(), "--data-dir", (temp.path() / "data").string()},
        "", temp.path());
    EXPECT_EQ(unreadable.exit_code, 2);

    // A test route may lead only to this computer, and only in a session a test drives.
    struct Route {
        std::vector<std::string> args;
        std::string refusal;
    };
    const Route routes[] = {
        {{"--test-route", "imap.gmail.com:993=127.0.0.1:9993"},
         "--test-route допускается только с --headless или --webdriver\n"},
        {{"--headless", "--test-route", "imap.gmail.com:993=10.1.2.3:993"},
         "--test-route: правило маршрута: вести можно только на адрес этого компьютера, а не 10.1.2.3\n"},
        {{"--headless", "--test-route", "imap.gmail.com:993=mail.example.org:993"},
         "--test-route: правило маршрута: вести можно только на адрес этого компьютера, а не mail.example.org\n"},
        {{"--headless", "--test-route", "imap.gmail.com=127.0.0.1:993"},
         "--test-route: правило маршрута: ожидается узел:порт=адрес:порт, а не imap.gmail.com=127.0.0.1:993\n"},
        {{"--headless", "--test-route", "imap.gmail.com:993=[::1]:99999"},
         "--test-route: правило маршрута: ожидается узел:порт=адрес:порт, а не imap.gmail.com:993=[::1]:99999\n"},
        {{"--headless", "--test-route", "imap.gmail.com:993=[::1]:9993"}, ""},
        // The send-later tick a test may shorten, under the same rule.
        {{"--test-send-tick", "1"}, "--test-send-tick допускается только с --headless или --webdriver\n"},
        {{"--headless", "--test-send-tick", "0"}, "после --test-send-tick нужно число секунд не меньше 1\n"},
        {{"--headless", "--test-send-tick", "1с"}, "после --test-send-tick нужно число секунд не меньше 1\n"},
        {{"--headless", "--test-send-tick", "1"}, ""},
    };
    for (const auto& route : routes) {
        auto args = route.args;
        // Keeps the runs that are accepted, and so open a store, within the test's own folder.
        args.insert(args.end(), {"--data-dir", (temp.path() / "data").string()});
        const Finished run = run_executable(args, "", temp.path());
        EXPECT_EQ(run.exit_code, route.refusal.empty() ? 0 : 2) << run.errors;
        // A refusal is followed by the usage.
        EXPECT_TRUE(route.refusal.empty() ? run.errors.empty() : run.errors.starts_with(route.refusal)) << run.errors;
    }
}

}  // namespace

namespace {

TEST(HeadlessExecutable, TerminationSignalEndsTheSessionAsTheInputsEndDoes) {
    // Both signals must end the session alike: exit code 0 and no crash left on record.
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        test::TempDir temp;
        // Started without run_executable, which would close the input and so end the session
        // before the signal could.
        auto app = start_executable({"--headless", "--data-dir", (temp.path() / "data").string()}, temp.path() / "state");
        app.write_input("{\"id\":1,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n");
        // Answered: the session serves, and its input stays open.
        ASSERT_EQ(app.read_line(kLimit), R"({"id":1,"value":true})") << app.errors();

        // Sent only after an answer has come. A signal that arrived before the process had set
        // itself up to handle it would kill it outright, and the exit code would not be 0.
        app.send_signal(number);
        EXPECT_EQ(app.wait(kLimit), 0) << app.errors();
        // A crash record would make the next start report a failure, so an end by signal has to
        // count as an orderly one.
        EXPECT_EQ(shell::crash_pending(logs_under(temp.path() / "state")), std::nullopt);
    }
}

TEST(HeadlessExecutable, AWindowThatCannotOpenLeavesItsReasonForTheNextStart) {
    test::TempDir temp;
    // Without --headless the executable tries to open its window. Taking both display variables
    // out of its environment makes that fail on any computer, also on one with a screen.
    const Finished run = run_executable({"--data-dir", (temp.path() / "data").string()}, "", temp.path() / "state",
                                        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.errors.starts_with("не удалось открыть окно Ворна Кордант: нет графического экрана")) << run.errors;
    // The reason is kept in the Logs folder, because someone who starts the program from the
    // desktop does not see its standard error.
    const auto recorded = shell::crash_pending(logs_under(temp.path() / "state"));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->kind, "crash");
    // The recorded message is the text from standard error with a few words in front that say the
    // start itself failed. Only the beginning is compared.
    EXPECT_TRUE(recorded->message.starts_with(
        "не удалось запустить Ворна Кордант: не удалось открыть окно Ворна Кордант: нет графического экрана"))
        << recorded->message;
}

}  // namespace
