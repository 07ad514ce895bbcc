// The problem report end to end against loopback organisation servers: which
// servers are asked and in what order, what they are sent, what comes back,
// the file saved when none accepts, and when the crash markers go.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/shell/problem_report.hpp"
#include "tests/report/report_server.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

using test::read_file;

// Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
// closed by the end of the statement, before a later call reads it.
void write_file(const std::filesystem::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

secrets::OrgSession session(const std::string& account, const std::string& access, const std::string& service,
                            const std::string& token) {
    secrets::OrgSession s;
    s.account_id = account;
    s.email = account + "@example.ru";
    s.access = access;
    s.service = service;
    s.token = token;
    return s;
}

// Lists the names in the object's own iteration order. The order on the wire is checked
// separately, against the raw start of the request body.
std::vector<std::string> keys_of(const json::Value& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Gives each test its own folder, store and application state, with places pointing into that
// folder. Tests add organisations to state, call send and then look at the servers, the files on
// disk and the revealed list.
class ProblemReport : public ::testing::Test {
protected:
    // EXPECT is used because an ASSERT returns from the function, which a constructor does not
    // allow. The reveal callback captures this and records the path instead of opening a window,
    // so places must not outlive the fixture.
    ProblemReport() {
        auto opened = store::Store::open_file((temp / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_unique<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        std::filesystem::create_directories(logs());
        std::filesystem::create_directories(downloads());
        places.reveal = [this](const std::filesystem::path& file) { revealed.push_back(file); };
        setenv("SUPPORT_EMAIL", "help@vorna.example", 1);
    }
    ~ProblemReport() override { unsetenv("SUPPORT_EMAIL"); }

    std::filesystem::path logs() const { return temp / "Logs"; }
    std::filesystem::path downloads() const { return temp / "Downloads"; }
    // Leaves both markers at once, a crash record and an unfinished-run record, so a test can see
    // which one a report takes and that both are removed.
    void leave_markers() {
        write_file(logs() / "crash.json",
                   R"({"at":1797378005,"message":"ошибка: индекс вне границ","thread":"vrk","version":"0.82.2"})");
        write_file(logs() / "unclean.json", R"({"started":1797370000,"version":"0.82.2"})");
    }
    // True while either file remains. EXPECT_FALSE therefore proves both are gone, while
    // EXPECT_TRUE proves only that at least one stayed.
    bool markers_left() const {
        return std::filesystem::exists(logs() / "crash.json") || std::filesystem::exists(logs() / "unclean.json");
    }
    // For reports expected to be sent or saved. An error is recorded as a test failure and an
    // empty outcome is returned, so the caller's later checks still run. Tests that expect an
    // error call send_report directly.
    shell::ReportOutcome send(std::string_view comment, bool crash) {
        auto outcome = shell::send_report(*state, comment, crash, places);
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text());
        return outcome.ok() ? *outcome : shell::ReportOutcome{};
    }

    // Declared first because the initialiser of places reads it. It is also destroyed last, after
    // state, which holds the store opened inside this folder.
    test::TempDir temp;
    std::unique_ptr<shell::AppState> state;
    shell::ReportPlaces places{.logs = temp / "Logs", .downloads = temp / "Downloads", .reveal = {}};
    std::vector<std::filesystem::path> revealed;
};

TEST_F(ProblemReport, SpacesAreAskedFirstEachServerOnceUntilOneAccepts) {
    test::ReportServer space_refuses(403, "");
    test::ReportServer personal_refuses(500, R"({"message":"отчёты временно не принимаются"})");
    test::ReportServer guest_accepts(200, R"({"id":"R-17","queued":true})");
    test::ReportServer never_asked(200, R"({"id":"R-0"})");
    // The map is ordered by account; spaces still go first.
    state->put_organisation("a", session("a", "personal", personal_refuses.base(), "tok-a"));
    // The address of b ends in a slash and that of c is padded with spaces. Both normalise to the
    // same server, which must be asked once, with the token of b because b comes first by account.
    state->put_organisation("b", session("b", "space", space_refuses.base() + "/", "tok-b"));
    state->put_organisation("c", session("c", "space", "  " + space_refuses.base() + "  ", "tok-c"));
    // A guest session does not rank below a personal one: after the spaces the order is by
    // account, so d is asked before e. Since d accepts, e is not reached.
    state->put_organisation("d", session("d", "guest", guest_accepts.base(), "tok-d"));
    state->put_organisation("e", session("e", "personal", never_asked.base(), "tok-e"));
    // A space would be asked before a, d and e, so the zero requests at never_asked also show that
    // a session with an empty token is skipped.
    state->put_organisation("f", session("f", "space", never_asked.base(), ""));
    leave_markers();
    // The capture has to exist before send, because the refusals are logged while the servers are
    // being tried.
    test::LogCapture log("vrk_lib");

    // The comment is padded with plain spaces, an ideographic space and a line feed; the trimmed
    // text is checked in the body below. The crash flag is false although markers are present.
    const auto outcome = send("  Не открывается письмо\u3000\n", false);

    EXPECT_EQ(outcome, (shell::ReportOutcome{.sent = true, .id = "R-17", .server = guest_accepts.base(), .file = "",
                                             .support = "help@vorna.example", .why = ""}));
    EXPECT_EQ(space_refuses.requests().size(), 1u);
    EXPECT_EQ(personal_refuses.requests().size(), 1u);
    EXPECT_EQ(never_asked.requests().size(), 0u);
    // One line per server tried, in the order b, a, d. The duplicate c leaves no line, and the
    // addresses are logged without the slash given for b.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning отчёт на " + space_refuses.base() + ": чаты: сервер «Ворны» ответил 403 Forbidden",
                               "warning отчёт на " + personal_refuses.base() + ": чаты: отчёты временно не принимаются",
                               "info отчёт отправлен на " + guest_accepts.base(),
                           }));

    const auto request = guest_accepts.requests().at(0);
    EXPECT_EQ(request.request_line, "POST /v1/report HTTP/1.1");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-d");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(space_refuses.requests().at(0).header("Authorization"), "Bearer tok-b");
    const auto body = json::Value::parse(request.body);
    EXPECT_EQ(keys_of(body), (std::vector<std::string>{"app", "comment", "crash", "kind", "log", "os", "version"}));
    // Compared as raw text, so that member order counts. The crash object is empty although
    // crash.json exists, because the caller did not ask for a crash report.
    EXPECT_TRUE(request.body.starts_with(R"({"app":"desktop","comment":"Не открывается письмо","crash":{},"kind":"problem",)"))
        << request.body;
    EXPECT_EQ(body["version"], "0.82.3");
    EXPECT_FALSE(body["os"].get<std::string>().empty());
    // A report sent clears the offer of the previous run's crash.
    EXPECT_FALSE(markers_left());
    EXPECT_TRUE(revealed.empty());
}

// With both markers present the crash record is the one sent: its message and thread come from
// crash.json, not from the unfinished-run record.
TEST_F(ProblemReport, CrashReportCarriesThePendingRecordAndTheMaskedLog) {
    test::ReportServer accepts(200, R"({"id":17})");
    state->put_organisation("a", session("a", "space", accepts.base(), "t"));
    leave_markers();
    write_file(logs() / "vorna.log", "INFO вход: password=hunter22 принят\nINFO token=abc\n");

    const auto outcome = send("", true);

    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.id, "");  // a number is not a report number
    const auto body = json::Value::parse(accepts.requests().at(0).body);
    EXPECT_EQ(body["kind"], "crash");
    EXPECT_EQ(body["comment"], "");
    // The record stores seconds, 1797378005, and the body carries them as UTC text. The version
    // here is that of the run that crashed, 0.82.2, not the 0.82.3 that sends the report.
    EXPECT_EQ(body["crash"], json::Value::parse(R"({"at":"2026-12-15T23:40:05+00:00","message":"ошибка: индекс вне границ",
                                                    "thread":"vrk","version":"0.82.2"})"));
    // Masking a password also removes the word "принят" after it, since the value is taken to the
    // end of the line. The three-character token value is left as it is.
    EXPECT_EQ(body["log"], "INFO вход: password=•••\nINFO token=abc\n");  // a password runs to the line end
    EXPECT_FALSE(markers_left());
}

TEST_F(ProblemReport, CrashReportWithoutAPendingRecordIsAProblemReport) {
    test::ReportServer accepts(200, "{}");
    state->put_organisation("a", session("a", "space", accepts.base(), "t"));

    // The crash flag is only a request. With no marker on disk the kind falls back to "problem"
    // and the crash object is empty, and the report is still sent.
    const auto outcome = send("после обновления", true);

    EXPECT_EQ(outcome.id, "");
    const auto body = json::Value::parse(accepts.requests().at(0).body);
    EXPECT_EQ(body["kind"], "problem");
    EXPECT_EQ(body["crash"], json::Value::object());
}

// No organisation is added, so there is no server to ask and both reports go to files. Saving
// clears the markers just as sending does.
TEST_F(ProblemReport, UnsentReportIsSavedShownAndNeverWrittenOverAnEarlierOne) {
    leave_markers();

    const auto first = send("первый", true);
    // Sent straight after the first, so both files are made at nearly the same moment and still
    // need different names.
    const auto second = send("второй", false);

    EXPECT_FALSE(first.sent);
    EXPECT_EQ(first.why, shell::kNotConnectedReason);
    EXPECT_EQ(first.support, "help@vorna.example");
    // Joining the two strings checks in one step that both are empty: no server took the report,
    // so there is neither a number nor an address.
    EXPECT_EQ(first.id + first.server, "");
    const std::filesystem::path file(first.file);
    EXPECT_EQ(file.parent_path(), downloads());
    EXPECT_TRUE(file.filename().string().starts_with("Ворна Кордант — отчёт ")) << file;
    EXPECT_EQ(file.extension(), ".txt");
    EXPECT_NE(second.file, first.file);
    EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{first.file, second.file}));

    const std::string text = read_file(first.file);
    EXPECT_TRUE(text.starts_with("Ворна Кордант — отчёт о сбое\nВерсия: 0.82.3\nСистема: ")) << text;
    // The comment and the crash record sit in adjacent sections, with the record indented by two
    // spaces. The second file, sent without the crash flag, has a dash in the same place.
    EXPECT_NE(text.find("\n\nКомментарий:\nпервый\n\nСбой:\n{\n  \"at\": \"2026-12-15T23:40:05+00:00\",\n"),
              std::string::npos)
        << text;
    EXPECT_NE(read_file(second.file).find("\nКомментарий:\nвторой\n\nСбой:\n—\n"), std::string::npos);
    EXPECT_FALSE(markers_left());
}

// The space b is asked first although a precedes it by account, so the refusal from a is the last
// one and becomes the reason. Its HTML body is not shown to the user; the status text is used.
TEST_F(ProblemReport, WhenEveryServerRefusesTheLastRefusalIsTheReason) {
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(test::closed_port());
    test::ReportServer proxy_page(502, "<html><body>502 Bad Gateway</body></html>");
    state->put_organisation("a", session("a", "personal", proxy_page.base(), "t"));
    state->put_organisation("b", session("b", "space", unreachable, "t"));
    test::LogCapture log("vrk_lib");

    const auto outcome = send("", false);

    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.why, "чаты: сервер «Ворны» ответил 502 Bad Gateway");
    // An ASSERT, since the next check indexes the first line. That line belongs to the unreachable
    // space, which confirms the order of asking.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with("warning отчёт на " + unreachable + ": чаты: сервер «Ворны» недоступен (" +
                                           unreachable + "): "))
        << log.lines()[0];
    EXPECT_EQ(std::filesystem::path(outcome.file).parent_path(), downloads());
}

// Walks through the choice of folder: Downloads when set, the logs folder when Downloads is unset,
// and an error when neither is. The steps share one fixture, so each builds on the places and
// markers left by the one before.
TEST_F(ProblemReport, WithoutDownloadsTheLogsFolderTakesTheFileAndWithNeitherNothingIsCleared) {
    leave_markers();
    places.downloads.reset();
    EXPECT_EQ(std::filesystem::path(send("", false).file).parent_path(), logs());

    // The folder is made when missing.
    places.logs = temp / "new" / "Logs";
    EXPECT_EQ(std::filesystem::path(send("", false).file).parent_path(), temp / "new" / "Logs");

    // The first send removed the markers, so they are put back here. Both failing calls below must
    // leave them in place, which is checked once at the end.
    leave_markers();
    places.logs.reset();
    // Called directly because send would record the error as a test failure. Downloads is still
    // unset from the earlier step, so there is no folder left to choose.
    auto nowhere = shell::send_report(*state, "", true, places);
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error().text(), "некуда сохранить отчёт");

    // A Downloads "folder" that is a file cannot take it: the markers stay for the next offer.
    places.logs = logs();
    write_file(temp / "not-a-folder", "");
    // The logs folder is available again, yet the call fails: it stands in for a missing
    // Downloads, not for one that cannot be written.
    places.downloads = temp / "not-a-folder";
    auto refused = shell::send_report(*state, "", true, places);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().text().starts_with("не удалось сохранить отчёт: ")) << refused.error().text();
    EXPECT_TRUE(markers_left());
    // The two entries come from the two saved files; the failed attempts reveal nothing.
    EXPECT_EQ(revealed.size(), 2u);
}

TEST_F(ProblemReport, OnlyANonEmptyTextIdIsAReportNumber) {
    const struct {
        const char* answer;
        const char* id;
    } cases[] = {
        {R"({"id":"R-1"})", "R-1"}, {R"({"id":17})", ""}, {R"({"id":""})", ""}, {"{}", ""}, {"[]", ""}, {"null", ""},
    };
    // An accepted report counts as sent whatever JSON comes back, including an array or null. Only
    // the number shown to the user depends on its form.
    for (const auto& c : cases) {
        test::ReportServer server(200, c.answer);
        // The same account key is used each time, so the new session replaces the one that points
        // at the previous iteration's server, which has already been destroyed.
        state->put_organisation("a", session("a", "space", server.base(), "t"));
        const auto outcome = send("", false);
        EXPECT_TRUE(outcome.sent) << c.answer;
        EXPECT_EQ(outcome.id, c.id) << c.answer;
    }
}

}  // namespace
