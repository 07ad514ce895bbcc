// The built executable driven end to end through its headless shell: requests
// on standard input reach the real dispatcher and store of the data folder,
// answers come back a line each, and the end of the input ends the process
// with exit code 0. The store is opened as the application opens it: a letter
// a crashed run left "sending" is failed before any command runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "tests/headless/headless_process.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

struct Finished {
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
};

// Runs the executable with `args`, the log folder under `state`, feeds it
// `input` and closes its input; waits for it to end.
Finished run_executable(const std::vector<std::string>& args, const std::string& input,
                        const std::filesystem::path& state) {
    test::HeadlessProcess child(args, state);
    Finished finished;
    if (!child.started()) {
        ADD_FAILURE() << child.errors();
        return finished;
    }
    // The answers are a few lines: everything is written before reading.
    child.write(input);
    child.close_input();
    while (auto line = child.read_line()) finished.lines.push_back(std::move(*line));
    finished.exit_code = child.wait();
    finished.errors = child.errors();
    return finished;
}

std::string line_of_id(const std::vector<std::string>& lines, const std::string& id) {
    for (const auto& line : lines) {
        auto value = json::parse_strict(line);
        if (value && value->is_object() && value->contains("id") && json::to_json_text((*value)["id"]) == id)
            return line;
    }
    return "(no answer with id " + id + ")";
}

TEST(HeadlessExecutable, ServesRequestsAgainstTheDataFolderUntilItsInputEnds) {
    test::TempDir temp;
    const auto data = temp.path() / "data";
    {
        // A letter the last run was sending when it ended.
        std::filesystem::create_directories(data);
        auto store = store::Store::open_file((data / "vrk.sqlite").string());
        ASSERT_TRUE(store.ok()) << store.error().text();
        auto conn = store->lock();
        ASSERT_TRUE(conn->execute("INSERT INTO scheduled (account_id, payload, send_at, status, created_at) "
                                  "VALUES ('gmail:a@b.c', '{}', 1, 'sending', 1)")
                        .ok());
        ASSERT_TRUE(conn->execute("INSERT INTO settings (key, value) VALUES ('busy_share', '0')").ok());
    }

    const Finished run = run_executable(
        {"--headless", "--data-dir", data.string()},
        "{\"id\":1,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n"
        "{\"id\":2,\"cmd\":\"Accounts\",\"args\":{}}\n"
        "это не запрос\n"
        "{\"id\":3,\"cmd\":\"history_all_get\",\"args\":{}}\n"
        "{\"id\":4,\"cmd\":\"stage_chunk\",\"args\":{\"id\":\"0123456789abcdef\",\"data\":\"YWJj\"}}\n"
        "{\"id\":5,\"cmd\":\"mail_default_status\",\"args\":{\"unused\":1}}\n"
        "{\"id\":6,\"cmd\":\"app_restart\",\"args\":{}}\n"
        "{\"id\":7,\"cmd\":\"busy_sharing_get\",\"args\":{}}\n",
        temp.path() / "state");

    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Every request is answered but the restart's, after which a new start
    // of the application serves the rest of the input.
    ASSERT_EQ(run.lines.size(), 7u) << run.errors;
    EXPECT_EQ(line_of_id(run.lines, "1"), R"({"id":1,"value":false})");
    EXPECT_EQ(line_of_id(run.lines, "2"), R"({"id":2,"error":"Command Accounts not found"})");
    EXPECT_EQ(line_of_id(run.lines, "3"),
              R"({"id":3,"error":"invalid args `accountId` for command `history_all_get`: command history_all_get missing required key accountId"})");
    EXPECT_EQ(line_of_id(run.lines, "4"), R"({"id":4,"value":3})");
    EXPECT_EQ(line_of_id(run.lines, "5"), R"({"id":5,"value":{"supported":false,"isDefault":false,"current":""}})");
    EXPECT_EQ(run.lines.back(), R"({"id":7,"value":false})");
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& l) { return l.starts_with(R"({"id":null,"error":"запрос не разобран: )"); }),
              1);

    auto store = store::Store::open_file((data / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    auto row = store->lock()->query_row("SELECT status, error FROM scheduled", {}, [](const store::Row& r) {
        return std::make_pair(r.text(0), r.opt_text(1));
    });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(row->first, "failed");
    EXPECT_TRUE(row->second && !row->second->empty());
}

TEST(HeadlessExecutable, EmptyInputEndsAtOnceAndWrongOptionsAreRefused) {
    test::TempDir temp;
    const Finished quiet = run_executable({"--headless", "--data-dir", (temp.path() / "data").string()}, "",
                                          temp.path());
    EXPECT_EQ(quiet.exit_code, 0) << quiet.errors;
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "data" / "vrk.sqlite"));

    const Finished wrong = run_executable({"--headles"}, "", temp.path());
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_TRUE(wrong.errors.starts_with("неизвестный параметр: --headles\n")) << wrong.errors;
    const Finished no_folder = run_executable({"--headless", "--data-dir"}, "", temp.path());
    EXPECT_EQ(no_folder.exit_code, 2);
    // Trusting a test authority is for a session without a window only.
    const Finished trusting = run_executable({"--test-trust", (temp.path() / "ca.pem").string()}, "", temp.path());
    EXPECT_EQ(trusting.exit_code, 2);
    EXPECT_TRUE(trusting.errors.starts_with("--test-trust допускается только с --headless\n")) << trusting.errors;
    const Finished unreadable = run_executable(
        {"--headless", "--test-trust", (temp.path() / "absent.pem").string(), "--data-dir", (temp.path() / "data").string()},
        "", temp.path());
    EXPECT_EQ(unreadable.exit_code, 2);
}

}  // namespace
