// The frame of blocking jobs: a plain command body runs as a job, and a job
// that throws fails only its own call with the input-output error that names
// it; a job that dies holding the store lock leaves the lock to the next job,
// which takes it over with one warning and succeeds.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "app/shell/app_state.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/commands/quiet_log.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {

commands::CommandTable job_table() {
    commands::CommandTable table;
    table.async<"count_rows">([](shell::AppState& state) -> Result<std::int64_t> {
        auto conn = state.store().lock();
        return conn->query_row("SELECT COUNT(*) FROM settings", {}, [](const store::Row& r) { return r.integer(0); });
    });
    // Dies while it holds the lock, as a job with a bug would.
    table.async<"die_locked", "message">([](shell::AppState& state, std::string message) -> Status {
        auto conn = state.store().lock();
        (void)conn->exec_batch("BEGIN");
        throw std::runtime_error(message);
    });
    table.async<"die_plainly">([]() -> Status { throw 42; });
    return table;
}

class StoreJobs : public ::testing::Test {
protected:
    StoreJobs() {
        env.set("XDG_STATE_HOME", temp.path().string());
        std::filesystem::create_directories(*shell::log_dir());
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string());
        if (!opened) throw std::runtime_error(opened.error().text());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        app.managed().manage(state);
    }
    test::TempDir temp;
    test::ScopedEnv env;
    test::QuietLog quiet{"vrk_lib"};
    std::shared_ptr<shell::AppState> state;
    test::TestApp app{job_table()};
};

std::string error_text(const commands::Answer& answer) {
    EXPECT_FALSE(answer.ok) << answer.json;
    return json::Value::parse(answer.json).get<std::string>();
}

TEST_F(StoreJobs, AFailedJobIsItsCallsInputOutputErrorAndTheLockPassesOn) {
    test::LogCapture store_log("store");
    const std::string text =
        error_text(app.call_and_wait("die_locked", {{"message", "сломалось \"здесь\"\tи\\там\x01 token=abcdef123456"}}));
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(ввод-вывод: task \d+ panicked with message "сломалось \\"здесь\\"\\tи\\\\там\\u\{1\} token=•••")")))
        << text;

    // The next job takes the lock over, rolls back what the dead one began and succeeds.
    const auto counted = app.call_and_wait("count_rows");
    EXPECT_TRUE(counted.ok) << counted.json;
    EXPECT_EQ(app.call_and_wait("count_rows").json, counted.json);
    std::size_t warnings = 0;
    for (const auto& line : store_log.lines())
        if (line.find("хранилище: замок после паники в другом запросе — продолжаю") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);

    // A fault without a text of its own.
    EXPECT_TRUE(std::regex_match(error_text(app.call_and_wait("die_plainly")),
                                 std::regex(R"(ввод-вывод: task \d+ panicked)")));
}

TEST_F(StoreJobs, WithStoreAnswersTheJobsValueOrItsErrorUnchanged) {
    auto& runtime = app.runtime();
    auto value = runtime.block_on(shell::with_store(runtime, *state, [](store::Store& store) {
        return store.get_setting("absent");
    }));
    ASSERT_TRUE(value) << value.error().text();
    EXPECT_EQ(*value, std::nullopt);

    auto failed = runtime.block_on(shell::with_store(runtime, *state, [](store::Store& store) -> Status {
        auto conn = store.lock();
        return conn->exec_batch("SELECT * FROM no_such_table");
    }));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "хранилище: no such table: no_such_table");
}

}  // namespace
}  // namespace vrk
