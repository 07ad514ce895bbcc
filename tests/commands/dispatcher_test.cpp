// The command boundary: names matched exactly, arguments decoded by key with
// the shell's error texts, synchronous commands answered before the dispatcher
// returns and the others later from the runtime, faults recorded and answered.
#include <gtest/gtest.h>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/commands/command_list.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/log_folder.hpp"
#include "core/mail/accounts/servers.hpp"
#include "core/text/unicode.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/commands/quiet_log.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;
using commands::Answer;
using commands::CallMode;

namespace {

// Builds the exact bytes of an error answer: a JSON string with its quotes and escapes. Answers
// can then be compared as raw text, without parsing them first.
std::string error_json(std::string_view text) {
    std::string json;
    json::append_string(json, text);
    return json;
}

// ---- the golden list ---------------------------------------------------------

std::map<std::string, CallMode> golden_commands() {
    // The variable lets a test binary run away from its build machine find the list; without it
    // the folder of this source file is used. A list that cannot be opened gives an empty map,
    // which the size check in the caller rejects.
    const char* root = std::getenv("VRK_TEST_SOURCE_DIR");
    const auto dir = root ? std::filesystem::path(root) / "commands" : std::filesystem::path(__FILE__).parent_path();
    std::ifstream in(dir / "command_names.txt");
    std::map<std::string, CallMode> names;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with "#" carry no command.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, mode;
        fields >> name >> mode;
        // emplace refuses a name it already holds, so a command listed twice fails here by name. A
        // mode other than "sync", a missing one included, is read as asynchronous.
        EXPECT_TRUE(names.emplace(name, mode == "sync" ? CallMode::Sync : CallMode::Async).second) << name;
    }
    return names;
}

// Checks the table against the list in both name and mode. The list may hold commands that are not
// registered yet, but a registered command must be in the list, and the exact set of registered
// names is spelled out at the end.
TEST(CommandTable, EveryRegisteredCommandIsInTheGoldenListWithItsMode) {
    const auto golden = golden_commands();
    // Stops here if the list is short or was not found, as the lookups below would only repeat the
    // same failure for each command.
    ASSERT_EQ(golden.size(), 381u);
    EXPECT_EQ(std::count_if(golden.begin(), golden.end(), [](auto& e) { return e.second == CallMode::Sync; }), 33);
    for (const auto& [name, mode] : golden) {
        // Names run from 3 to 26 characters. The exact-name test uses a 27-character name as one
        // that is longer than all of them.
        EXPECT_GE(name.size(), 3u) << name;
        EXPECT_LE(name.size(), 26u) << name;
    }

    const auto table = commands::application_commands();
    std::set<std::string> registered;
    for (const auto& entry : table.entries()) {
        registered.emplace(entry.name);
        auto it = golden.find(std::string(entry.name));
        // Has to stop the test, because the next line dereferences the iterator.
        ASSERT_NE(it, golden.end()) << entry.name << " is not a front-end command";
        EXPECT_EQ(entry.mode, it->second) << entry.name;
    }
    // What exists so far: every command registered by the subsystems built up to now.
    EXPECT_EQ(registered,
              (std::set<std::string>{"accounts", "add_account_password", "add_shared_box", "app_restart",
                                       "app_update_check", "app_update_install", "app_update_notice",
                                       "busy_detail_get", "busy_sharing_get", "cancel_scheduled", "connect_oauth",
                                       "connect_yandex", "crash_dismiss", "crash_pending", "create_shared_folder",
                                       "delete_draft", "delete_shared_folder", "delete_signature", "discover_servers", "discover_shared_boxes",
                                       "domain_info", "drafts", "empty_trash", "events_between", "events_for_message", "folder_stats", "folders",
                                       "history_all_get", "history_all_set", "important_ids", "list_scheduled",
                                       "load_full", "mail_default_status", "mail_set_default", "mailto_take", "message",
                                       "message_by_mid", "messages", "move_messages", "oauth_available", "open_attachment",
                                       "query_messages",
                                       "org_rules_refresh", "org_status", "owner_info", "reset_device", "chat_status",
                                       "directory_people", "directory_info", "directory_refresh", "chat_rooms",
                                       "chat_unread", "chat_people", "chat_identity", "chat_identity_set",
                                       "chat_connect_all", "chat_connect", "chat_disconnect", "chat_check_service",
                                       "chat_set_service", "chat_submit_code", "chat_cancel_code", "chat_config", "chat_set_notify", "chat_set_transcribe",
                                       "chat_messages", "chat_messages_around", "chat_message_get", "chat_edit", "chat_delete", "chat_react",
                                       "chat_mark_read", "chat_typing", "chat_image", "chat_media", "chat_open_file", "chat_send_file",
                                       "chat_send", "chat_send_media", "chat_backfill", "chat_send_mail", "chat_open_dm", "chat_create_group",
                                       "chat_invite", "chat_accept", "chat_leave", "chat_kick", "chat_rename",
                                       "chat_service", "chat_scribe", "chat_agenda",
                                       "search_contacts", "rebuild_contacts",
                                       "book_links", "book_connect", "book_import_vcf", "book_disconnect",
                                       "book_sync_now", "book_set_dossier",
                                       "open_link", "remove_account", "remove_shared_box", "rename_account",
                                       "rename_shared_box", "report_send", "reschedule", "resolve_alert", "respond_event", "save_draft",
                                       "save_signature", "schedule_send", "search", "send_message", "send_scheduled_now",
                                       "set_default_signature", "set_seen", "set_sender_name", "set_shared_style",
                                       "shared_boxes", "signatures", "stage_chunk", "support_address", "sync_account",
                                       "thread", "trash_draft", "trash_forget", "trash_list", "trash_restore", "undo_move", "update_password", "vault_status",
                                       "vip_stop_mid",
                                       "writer_stream", "ask_stream", "agent_run",
                                       "get_setting", "set_setting",
                                       "models_mode", "set_models_primary", "set_models_local", "providers",
                                       "save_provider", "remove_provider", "set_default_provider", "provider_models",
                                       "test_gateway", "test_org_model", "gateway_name", "save_summary",
                                       "cached_summary", "clear_model_results", "ask", "thread_facts", "thread_facts_ai", "compare_models",
                                       "risk_map", "risk_act", "brief", "tasks", "save_task", "move_task", "set_task_done",
                                       "mark_task_notified", "delete_task", "proposals", "accept_proposal",
                                       "decline_proposal", "reset_proposals", "propose_from_message", "analyze_message", "analyze_message_report",
                                       "analyze_recent_now",
                                       "person_rule_get", "person_rule_set", "vip_emails", "persons", "persons_count",
                                       "person_lookup", "persons_suggested", "email_for_name", "dossier_counts",
                                       "person_card", "person_save", "person_add", "person_remove_from_dossier",
                                       "person_hide", "person_set_primary", "person_unite", "person_merge",
                                       "person_link", "person_unlink", "notify_status", "event_get", "snooze_event", "mute_event",
                                       "event_files", "event_file_read", "caldav_links", "delete_event", "cancel_event", "calendar_refresh",
                                       "create_event", "create_invite", "update_invite",
                                       "doc_compare", "doc_edit_plan", "doc_edit_apply", "doc_obligations", "doc_output",
                                       "caldav_connect", "caldav_disconnect", "caldav_set_calendar", "caldav_sync_now",
                                       "semantic_status", "semantic_enable", "semantic_search"}));
}

// Runs over the whole table, so a lookup that trims blanks, ignores case or accepts a prefix fails
// for at least one real name.
TEST(CommandTable, OnlyTheExactNameMatches) {
    const auto table = commands::application_commands();
    for (const auto& entry : table.entries()) {
        std::string capital(entry.name);
        // Turns the first letter into its capital by ASCII arithmetic: for "accounts", 'a' - 'a' +
        // 'A' gives "Accounts". It relies on names starting with a lower-case Latin letter.
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        EXPECT_EQ(table.find(capital), nullptr) << capital;
        EXPECT_EQ(table.find(std::string(entry.name) + " "), nullptr);
        EXPECT_EQ(table.find(" " + std::string(entry.name)), nullptr);
        // "messages" cut short is the command "message", found as itself.
        const auto* shorter = table.find(entry.name.substr(0, entry.name.size() - 1));
        if (shorter) {
            EXPECT_EQ(shorter->name, entry.name.substr(0, entry.name.size() - 1));
        }
        EXPECT_NE(table.find(entry.name), nullptr);
    }
    // One character longer than the longest name in the list.
    EXPECT_EQ(table.find(std::string(27, 'a')), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
}

// ---- a table of test commands ------------------------------------------------

// Calls of `held` wait here until the test opens their gate, in any order. A
// waiting call leaves its completion here once it is suspended, so a gate
// opened at any moment after its arrival releases it.
struct Gates {
    static constexpr std::string_view kManagedAs = "gates";
    using Release = boost::asio::any_completion_handler<void()>;

    // Called from the coroutine once it is suspended. Storing the call and notifying under the
    // same lock means that wait_for() cannot miss an arrival. A second call with the same number
    // replaces the first, so calls waiting together need different numbers.
    void arrive(std::int64_t n, boost::asio::any_io_executor executor, Release release) {
        std::lock_guard lock(mu);
        waiting.insert_or_assign(n, Waiting{std::move(executor), std::move(release)});
        cv.notify_all();
    }
    // The predicate makes the order irrelevant: a call that arrived earlier is found at once.
    // There is no timeout, so waiting for a number that never arrives blocks the test.
    void wait_for(std::int64_t n) {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return waiting.count(n) != 0; });
    }
    // The call resumes on its own executor, never on the test's thread.
    void open(std::int64_t n) {
        // The call must have arrived, since at() throws for an unknown number; tests therefore run
        // wait_for() first. The entry stays in the map with its handler moved out, so each number
        // can be opened only once.
        std::lock_guard lock(mu);
        Waiting& call = waiting.at(n);
        // A completion handler may be called only once and as an rvalue, hence the moves and the
        // mutable lambda. Posting instead of calling also keeps the coroutine from running while
        // the lock is held.
        boost::asio::post(call.executor, [release = std::move(call.release)]() mutable { std::move(release)(); });
    }

    // What is needed to resume one suspended call: the executor it runs on and the handler that
    // continues it.
    struct Waiting {
        boost::asio::any_io_executor executor;
        Release release;
    };
    // Guards waiting, which the test's thread and the runtime's threads both use.
    std::mutex mu;
    std::condition_variable cv;
    std::map<std::int64_t, Waiting> waiting;
};

// Lets the tests see whether and where a body ran. calls counts the bodies of add_shared_box, and
// blocking_thread keeps its default id until double_on_pool has run.
struct Probe {
    static constexpr std::string_view kManagedAs = "probe";
    std::atomic<int> calls{0};
    std::thread::id blocking_thread;
};

// A command whose answer the test controls: it suspends until its gate is opened and then answers
// its own argument. The Gates reference is filled from the managed state, so only n comes from the
// caller.
boost::asio::awaitable<Result<std::int64_t>> held(Gates& gates, std::int64_t n) {
    // Taken before suspending, so that the gate can post the continuation back to the executor
    // this coroutine runs on.
    auto executor = co_await boost::asio::this_coro::executor;
    // Turns the gate into something that can be awaited. The lambda receives the handler that
    // resumes the coroutine and hands it over to the gate, so control returns here only after
    // open(n).
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [&gates, n, executor](auto release) { gates.arrive(n, executor, std::move(release)); },
        boost::asio::use_awaitable);
    co_return n;
}

// One small command for each behaviour of the boundary. The strings after the command's name are
// the argument keys, matched in order to the parameters of the body; a leading reference such as
// Probe& has no key and comes from the managed state.
commands::CommandTable test_table() {
    commands::CommandTable table;
    table.sync<"echo_text", "text">([](std::string text) { return text; });
    table.sync<"ask", "question">([](std::string q) { return "ответ: " + q; });
    // An optional parameter accepts a missing key and null alike, and an empty optional is
    // answered as null.
    table.sync<"maybe_number", "n">([](std::optional<std::int64_t> n) { return n; });
    // Decodes a whole structure, so the test can see how a field missing inside an argument is
    // reported.
    table.sync<"server_host", "servers">([](mail::Servers s) { return s.imap_host; });
    // Takes three required strings, which shows which missing key is named first. The counter
    // proves that the body does not run when decoding fails. An empty Status is answered as null.
    table.async<"add_shared_box", "accountId", "address", "name">(
        [](Probe& probe, std::string, std::string, std::string) -> Status {
            ++probe.calls;
            return {};
        });
    table.async<"held", "n">(held);
    // Registered as asynchronous, but the body is a plain function and not a coroutine. That
    // return type is what sends it to the blocking pool.
    table.async<"double_on_pool", "n">([](Probe& probe, std::int64_t n) -> Result<std::int64_t> {
        probe.blocking_thread = std::this_thread::get_id();
        return n * 2;
    });
    table.async<"async_echo", "text">([](std::string text) -> boost::asio::awaitable<Result<std::string>> {
        co_return text;
    });
    // Refuses with a CoreError instead of throwing, so the caller gets the error's own text and
    // not the message about an internal fault.
    table.sync<"refuse", "why">([](std::string why) -> Result<std::int64_t> { return CoreError::not_found(why); });
    table.async<"explode", "message">([](std::string message) -> boost::asio::awaitable<Result<std::int64_t>> {
        // The co_return after it is never reached, but it makes the lambda a coroutine. The
        // exception is therefore raised while the coroutine runs and not while the awaitable is
        // being created.
        throw std::runtime_error(message);
        co_return 0;
    });
    // Takes no arguments and throws in the caller's own thread, the synchronous counterpart of
    // explode.
    table.sync<"explode_now">([]() -> std::int64_t { throw std::logic_error("сломалось"); });
    return table;
}

// Fixture with the test table, its gates and its probe, and a log folder of its own for crash
// reports. gates and probe are declared before app and are therefore destroyed after it, so they
// are still there while the app shuts down.
class Dispatcher : public ::testing::Test {
protected:
    Dispatcher() {
        // Set before log_dir() is asked, so that crash.json lands in the temporary directory. The
        // next line creates the folder, because the fault tests read the report from it.
        env.set("XDG_STATE_HOME", temp.path().string());
        std::filesystem::create_directories(*shell::log_dir());
        // Managed before a test makes its first call, since held and double_on_pool take their
        // first parameter from there.
        app.managed().manage(gates);
        app.managed().manage(probe);
    }
    test::TempDir temp;
    test::ScopedEnv env;
    test::QuietLog quiet{"vrk_lib"};
    std::shared_ptr<Gates> gates = std::make_shared<Gates>();
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    test::TestApp app{test_table()};
};

TEST_F(Dispatcher, UnknownNamesAreAnsweredByTheShellAsSent) {
    // Near misses of real names: wrong case, a trailing blank, one letter short, one letter more,
    // and a name of 27 characters.
    for (const char* name : {"Accounts", "accounts ", "as", "asks", "Ask", "aaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        auto slot = app.call(name);
        // Checked before wait(), which would hide a late answer: an unknown name has to be
        // answered within the call itself.
        ASSERT_TRUE(slot->answered()) << name;
        EXPECT_EQ(slot->wait().json, error_json(std::string("Command ") + name + " not found"));
    }
    // The exact name still works, so the refusals above come from the spelling and not from a
    // table that answers nothing.
    EXPECT_EQ(app.call_and_wait("ask", {{"question", "как дела"}}).json, R"("ответ: как дела")");
}

TEST_F(Dispatcher, ArgumentFailuresNameTheKeyAndTheCommand) {
    struct Case {
        const char* command;
        json::Value args;
        const char* error;
    };
    // Keys are decoded in the order they were registered and the first failure is reported: an
    // empty object names accountId, and with accountId and name given it is address. A required
    // string refuses null, an array holds no keys, and a field missing inside servers is named by
    // itself.
    const std::vector<Case> cases = {
        {"add_shared_box", json::Value::object(),
         "invalid args `accountId` for command `add_shared_box`: command add_shared_box missing required key accountId"},
        {"add_shared_box", {{"accountId", "a"}, {"name", "n"}},
         "invalid args `address` for command `add_shared_box`: command add_shared_box missing required key address"},
        {"echo_text", {{"text", 5}},
         "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string"},
        {"echo_text", {{"text", nullptr}},
         "invalid args `text` for command `echo_text`: invalid type: null, expected a string"},
        {"echo_text", json::Value::array(),
         "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
        {"maybe_number", {{"n", "5"}},
         "invalid args `n` for command `maybe_number`: invalid type: string \"5\", expected i64"},
        {"server_host", {{"servers", {{"imapPort", 993}}}},
         "invalid args `servers` for command `server_host`: missing field `imapHost`"},
    };
    for (const auto& c : cases) {
        const Answer answer = app.call_and_wait(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.json, error_json(c.error)) << c.command;
    }
    // Covers the first two cases, the ones that call the command with a counter.
    EXPECT_EQ(probe->calls, 0) << "no body runs when its arguments do not decode";

    // A bytes payload has no keys to look up, so the failure gets a text of its own instead of the
    // one about a missing key.
    auto bytes = app.call_with_bytes("echo_text", {1, 2, 3});
    EXPECT_EQ(bytes->wait().json, error_json("invalid args `text` for command `echo_text`: command echo_text "
                                             "expected a value for key text but the IPC call used a bytes payload"));
    // Without arguments a bytes payload is never looked at.
    EXPECT_TRUE(app.call_with_bytes("explode_now", {1})->wait().json.starts_with("\"внутренний сбой"));
}

TEST_F(Dispatcher, OptionalArgumentsAndExtraKeys) {
    // A missing key and an explicit null both leave the optional empty, which the command answers
    // as null.
    EXPECT_EQ(app.call_and_wait("maybe_number").json, "null");
    EXPECT_EQ(app.call_and_wait("maybe_number", {{"n", nullptr}}).json, "null");
    // The unknown key is ignored and does not disturb decoding of the known one.
    EXPECT_EQ(app.call_and_wait("maybe_number", {{"n", -5}, {"extra", true}}).json, "-5");
    EXPECT_EQ(app.call_and_wait("echo_text", {{"text", "Привет «мир»"}, {"unused", 1}}).json, R"("Привет «мир»")");
    EXPECT_EQ(app.call_and_wait("add_shared_box", {{"accountId", "a"}, {"address", "b"}, {"name", "c"}}).json, "null");
    // The error's kind becomes the prefix of the text and the argument follows it.
    EXPECT_EQ(app.call_and_wait("refuse", {{"why", "письмо"}}).json, error_json("не найдено: письмо"));
}

TEST_F(Dispatcher, SynchronousCommandsAnswerBeforeTheDispatcherReturns) {
    // The answer is checked without waiting, because it must already be there when call() returns.
    auto sync = app.call("echo_text", {{"text", "x"}});
    EXPECT_TRUE(sync->answered());

    // An asynchronous command is a task: dispatching returns before its answer,
    // a decoding failure included.
    auto waiting = app.call("held", {{"n", 1}});
    // Its argument does not decode, so this call never reaches a gate. It is answered below while
    // the first call is still held, which shows that the two do not queue behind each other.
    auto failing = app.call("held", {{"n", "one"}});
    // Needed before open(1), which requires the call to have arrived. It also makes the next check
    // meaningful: the body is running and is still unanswered.
    gates->wait_for(1);
    EXPECT_FALSE(waiting->answered());
    EXPECT_EQ(failing->wait().json,
              error_json("invalid args `n` for command `held`: invalid type: string \"one\", expected i64"));
    gates->open(1);
    EXPECT_EQ(waiting->wait().json, "1");
    EXPECT_EQ(app.call_and_wait("async_echo", {{"text", "ж"}}).json, R"("ж")");
}

// Holds two calls of one command at the same time and releases the later one first. A dispatcher
// that ran them one after another would block at the second wait_for().
TEST_F(Dispatcher, TwoCallsOfOneCommandMayBeAnsweredInEitherOrder) {
    auto first = app.call("held", {{"n", 1}});
    auto second = app.call("held", {{"n", 2}});
    gates->wait_for(1);
    gates->wait_for(2);
    gates->open(2);
    EXPECT_EQ(second->wait().json, "2");
    // Its gate is still closed, so an answer here would mean that the second call's result had
    // reached the wrong caller.
    EXPECT_FALSE(first->answered());
    gates->open(1);
    EXPECT_EQ(first->wait().json, "1");
    // Counted after both waits: each caller gets exactly one answer, whatever the order.
    EXPECT_EQ(first->times_answered(), 1u);
    EXPECT_EQ(second->times_answered(), 1u);
}

TEST_F(Dispatcher, PlainAsynchronousBodiesRunOnTheBlockingPool) {
    EXPECT_EQ(app.call_and_wait("double_on_pool", {{"n", 21}}).json, "42");
    // This check alone would also pass if the body had never stored its thread, as the default id
    // differs from the current thread's. The next line rules that out.
    EXPECT_NE(probe->blocking_thread, std::this_thread::get_id());
    EXPECT_NE(probe->blocking_thread, std::thread::id());
}

// Parses the crash report from the folder the fixture has set up. It is read anew on each call, so
// it shows the latest fault.
json::Value crash_marker() {
    std::ifstream in(*shell::log_dir() / "crash.json");
    std::ostringstream text;
    text << in.rdbuf();
    return json::Value::parse(text.str());
}

TEST_F(Dispatcher, AFaultInAnAsynchronousBodyIsAnsweredAndRecorded) {
    // The 39 characters of the header line come first and 5000 two-byte letters follow. The text
    // is thus long enough to be cut and has a credential near its start to be masked.
    std::string message = "Authorization: Bearer abcdef0123456789 ";
    for (int i = 0; i < 5000; ++i) message += "ж";
    const Answer answer = app.call_and_wait("explode", {{"message", message}});
    EXPECT_FALSE(answer.ok);
    // The caller learns only which command failed. The text of the exception goes to the report
    // and does not appear in the answer.
    EXPECT_EQ(answer.json, error_json("внутренний сбой: команда explode прервана, сведения записаны в журнал"));

    std::ifstream in(*shell::log_dir() / "crash.json");
    std::ostringstream raw;
    raw << in.rdbuf();
    const std::string text = raw.str();
    EXPECT_TRUE(text.starts_with(R"({"at":)")) << text.substr(0, 80);
    // Looks at the raw text, because parsing would lose the order of the keys. The thread is the
    // runtime's, named "vrk", and not the test's.
    EXPECT_LT(text.find(R"("message":)"), text.find(R"("thread":"vrk","version":"0.82.3"})"));
    const auto marker = json::Value::parse(text);
    const auto stored = marker["message"].get<std::string>();
    // The limit counts characters. Cutting two-byte letters at an odd byte would split one of
    // them, and the UTF-8 check on the next line would notice.
    EXPECT_EQ(text::char_count(stored), 4000u);
    EXPECT_TRUE(text::is_valid_utf8(stored));
    EXPECT_TRUE(stored.starts_with("команда explode\nstd::runtime_error: Authorization: •••")) << stored.substr(0, 120);
    // The masked form at the start does not rule out a second copy further on, so the whole stored
    // message is searched.
    EXPECT_EQ(stored.find("abcdef0123456789"), std::string::npos);
    // The time has to come from a real clock; a default of 0 would fail.
    EXPECT_GT(marker["at"].get<std::uint64_t>(), 1'700'000'000u);
}

// A synchronous body runs on the calling thread, so the answer is there at once and the report
// names "main". The message is made of the command's name, then the exception's type and text.
TEST_F(Dispatcher, AFaultInASynchronousBodyIsRecordedOnTheMainThread) {
    auto slot = app.call("explode_now");
    ASSERT_TRUE(slot->answered());
    EXPECT_EQ(slot->wait().json, error_json("внутренний сбой: команда explode_now прервана, сведения записаны в журнал"));
    const auto marker = crash_marker();
    EXPECT_EQ(marker["thread"], "main");
    EXPECT_EQ(marker["message"], "команда explode_now\nstd::logic_error: сломалось");
}

// A caller must never be left waiting: a reply destroyed without an answer sends an error by
// itself.
TEST_F(Dispatcher, AReplyDroppedUnansweredStillAnswersOnce) {
    auto slot = std::make_shared<test::AnswerSlot>();
    {
        commands::CommandReply reply([slot](Answer a) { slot->put(std::move(a)); });
        // Both objects are destroyed at the end of this block, but only the one that received the
        // reply may answer. If the moved-from object answered too, the count would be 2.
        commands::CommandReply moved = std::move(reply);
    }
    EXPECT_EQ(slot->times_answered(), 1u);
    EXPECT_EQ(slot->wait().json, error_json("команда прервана без ответа — повторите действие"));
}

}  // namespace
