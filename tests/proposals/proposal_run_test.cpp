// The background search for proposals: a pass over the recent letters with
// the model played by the scripted provider fake (proposals stored, letters
// marked, progress told), and the run around the passes with a scripted pass
// (one more pass for a start during a run, the limit of passes, the starts
// after a reset and after new mail).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/models/proposal_run.hpp"
#include "core/mail/letters/search_candidates.hpp"
#include "core/proposals/seed_phrases.hpp"
#include "core/semantic/embedding_model.hpp"
#include "tests/proposals/analysis_bed.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tiny_model.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;
using models::PassStats;

constexpr const char* kStarted = R"({"added":0,"checked":0,"more":0,"running":true})";
constexpr const char* kProgress = "proposals-progress";
constexpr const char* kRunEnd = R"({"running":false)";

struct ProposalRun : AnalysisBed {
    ProposalRun() { app.managed().manage(services); }

    // Every pass answers `stats`; `during` runs inside the pass first.
    void script_passes(PassStats stats, std::function<boost::asio::awaitable<void>(int pass)> during = {}) {
        services->pass = [this, stats, during](shell::AppHandle) -> boost::asio::awaitable<Result<PassStats>> {
            const int pass = ++passes;
            if (during) co_await during(pass);
            co_return stats;
        };
    }
    std::string run_now() {
        const auto answer = app.call_and_wait("analyze_recent_now");
        EXPECT_TRUE(answer.ok) << answer.json;
        return answer.json;
    }
    void wait_for_runs(std::size_t runs) { app.shell().wait_for(kProgress, kRunEnd, runs); }
    std::vector<std::string> run_ends() {
        std::vector<std::string> ends;
        for (const auto& [event, payload] : app.shell().events())
            if (event == kProgress && payload.starts_with(kRunEnd)) ends.push_back(payload);
        return ends;
    }
    std::vector<std::string> progress() {
        std::vector<std::string> out;
        for (const auto& [event, payload] : app.shell().events())
            if (event == kProgress) out.push_back(payload);
        return out;
    }

    std::shared_ptr<models::ProposalRunServices> services = std::make_shared<models::ProposalRunServices>();
    std::atomic<int> passes{0};
};

// Two threads whose newest letters ask the user for something: the model finds
// nothing more, the reply requests are stored, both letters are marked, and
// the page hears the pass's start, each letter's end and the run's totals.
TEST_F(ProposalRun, APassStoresTheProposalsOfTheRecentLetters) {
    letter(7, "Пётр, подготовьте, пожалуйста, смету по проекту.", kSent + 7200, "t2");
    use_model();
    bed.fake.script(kChat, {openai_answer("Ничего не нашёл.")});

    EXPECT_EQ(run_now(), kStarted);
    wait_for_runs(1);

    EXPECT_EQ(progress(), (std::vector<std::string>{
                              R"({"added":0,"done":0,"running":true,"total":2})",
                              R"({"added":1,"done":1,"running":true,"total":2})",
                              R"({"added":2,"done":2,"running":true,"total":2})",
                              R"({"running":false,"checked":2,"added":2,"more":0,"error":""})",
                          }));
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM proposals WHERE status = 'new' AND message_id IN (6, 7)"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed WHERE message_id IN (6, 7)"), 2);
    EXPECT_EQ(announced(), 2u);
    EXPECT_FALSE(state->proposals_running().load());
    EXPECT_GT(state->proposals_last_run().load(), 0);

    // Nothing is left: the next run's pass has an empty batch.
    run_now();
    wait_for_runs(2);
    EXPECT_EQ(progress().at(4), R"({"added":0,"done":0,"running":true,"total":0})");
    EXPECT_EQ(run_ends().back(), R"({"running":false,"checked":0,"added":0,"more":0,"error":""})");
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 2u);
}

// With the embedding model loaded the top-up takes the recent letters that
// resemble a seed phrase, not every recent letter: one whose vector is a
// phrase's joins the pass, one whose vector points away is left alone.
TEST_F(ProposalRun, WithTheEmbeddingModelThePassTopsUpByMeaning) {
    letter(8, "Спасибо, получил.", kSent + 7200, "t3");
    letter(9, "Хорошего дня.", kSent + 9000, "t4");
    TempDir model_dir;
    write_tiny_model(model_dir.path());
    auto model = semantic::load_embedding_model(model_dir.path());
    ASSERT_TRUE(model.ok()) << model.error().text();
    state->put_embedding_model(*model);
    const auto seed = semantic::embed_texts(**model, {std::string(proposals::kSeedPhrases[3])}, semantic::EmbedRole::Query);
    ASSERT_TRUE(seed.ok());
    auto away = seed->front();
    for (auto& x : away) x = -x;
    ASSERT_TRUE(mail::save_embeddings(state->store(), {{8, seed->front()}, {9, away}}).ok());
    use_model();
    bed.fake.script(kChat, {openai_answer("Ничего не нашёл.")});

    run_now();
    wait_for_runs(1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed WHERE message_id = 8"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed WHERE message_id = 9"), 0);
}

// The model fails for every letter: the three in flight end and are told, the
// fourth is not started, nothing is stored or marked, and the run ends after
// that pass with the model's text and no totals.
TEST_F(ProposalRun, AModelFailureEndsTheRunWithItsText) {
    letter(7, "Пётр, подготовьте, пожалуйста, смету по проекту.", kSent + 7200, "t2");
    letter(8, "Пётр, согласуйте, пожалуйста, график поставок.", kSent + 7300, "t3");
    letter(9, "Пётр, проверьте, пожалуйста, акт сверки.", kSent + 7400, "t4");
    use_model();
    bed.fake.script(kChat, {openai_error(500, "internal trouble")});

    run_now();
    wait_for_runs(1);

    EXPECT_EQ(run_ends(), std::vector<std::string>{
                              R"x({"running":false,"checked":0,"added":0,"more":0,"error":"Сервис модели временно )x"
                              R"x(не отвечает — сбой на стороне провайдера. Повторите через минуту (код 500)"})x"});
    const auto told = progress();
    ASSERT_EQ(told.size(), 5u);
    for (int done = 0; done < 4; ++done)
        EXPECT_EQ(told[done], R"({"added":0,"done":)" + std::to_string(done) + R"(,"running":true,"total":4})");
    EXPECT_EQ(bed.fake.requests_to(kChat).size(), 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM proposals"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM analyzed"), 0);
    EXPECT_EQ(announced(), 0u);
}

// A start while the first pass waits: the same answer at once, and the run
// makes one more pass instead of a second run starting.
TEST_F(ProposalRun, AStartDuringARunAsksForOneMorePass) {
    std::promise<void> entered;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    script_passes({.added = 1, .checked = 1, .more = 0}, [&](int pass) -> boost::asio::awaitable<void> {
        if (pass != 1) co_return;
        entered.set_value();
        co_await app.runtime().run_blocking([opened] {
            opened.wait();
            return 0;
        });
    });

    EXPECT_EQ(run_now(), kStarted);
    entered.get_future().wait();
    EXPECT_EQ(run_now(), kStarted);
    gate.set_value();
    wait_for_runs(1);

    EXPECT_EQ(passes.load(), 2);
    EXPECT_EQ(run_ends(), std::vector<std::string>{R"({"running":false,"checked":2,"added":2,"more":0,"error":""})"});
    EXPECT_FALSE(state->proposals_running().load());
    EXPECT_FALSE(state->proposals_again().load());
}

// A start that lands after the run's last look at "again", while it is still
// marked running, is not lost: a second run follows the first.
TEST_F(ProposalRun, AStartAsTheRunEndsGetsARunOfItsOwn) {
    script_passes({});
    std::atomic<bool> first{true};
    // The run reads the clock between its last check and clearing "running".
    services->utc_now = [&] {
        if (first.exchange(false)) models::start_proposal_run(app.app());
        return std::int64_t{2'000'000'000};
    };
    run_now();
    wait_for_runs(2);
    EXPECT_EQ(passes.load(), 2);
    EXPECT_FALSE(state->proposals_running().load());
    EXPECT_FALSE(state->proposals_again().load());
}

// Passes that always leave candidates behind stop at the twentieth; the last
// pass's count of candidates left is told.
TEST_F(ProposalRun, ARunStopsAfterTwentyPasses) {
    script_passes({.added = 1, .checked = 3, .more = 5});
    run_now();
    wait_for_runs(1);
    EXPECT_EQ(passes.load(), 20);
    EXPECT_EQ(run_ends(), std::vector<std::string>{R"({"running":false,"checked":60,"added":20,"more":5,"error":""})"});
}

// The reset's store work is done before its run's pass looks at the letters.
TEST_F(ProposalRun, AResetStartsARunOverLettersNoLongerAnalysed) {
    exec("INSERT INTO analyzed (message_id, at) VALUES (6, 1)");
    std::int64_t analysed_at_pass = -1;
    script_passes({}, [&](int) -> boost::asio::awaitable<void> {
        analysed_at_pass = count("SELECT COUNT(*) FROM analyzed");
        co_return;
    });

    const auto answer = app.call_and_wait("reset_proposals");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, kStarted);
    wait_for_runs(1);
    EXPECT_EQ(passes.load(), 1);
    EXPECT_EQ(analysed_at_pass, 0);
}

// After new mail: the setting can switch the start off, and the throttled
// start waits two minutes after the last run's end.
TEST_F(ProposalRun, NewMailStartsARunUnlessSwitchedOffOrTooSoon) {
    constexpr std::int64_t kNow = 2'000'000'000;
    script_passes({});
    services->utc_now = [] { return kNow; };
    struct Case {
        const char* setting;  // nullptr: not set
        std::int64_t since_last_run;
        bool throttle;
        bool starts;
    };
    const Case cases[] = {
        {"0", 1'000, false, false}, {"0", 1'000, true, false},  {nullptr, 119, true, false},
        {nullptr, 120, true, true}, {nullptr, 119, false, true}, {"1", 119, false, true},
    };
    std::size_t runs = 0;
    for (const auto& c : cases) {
        exec("DELETE FROM settings WHERE key = 'proposals_auto'");
        if (c.setting) {
            ASSERT_TRUE(state->store().set_setting("proposals_auto", c.setting).ok());
        }
        state->proposals_last_run().store(kNow - c.since_last_run);
        models::proposals_auto_enabled(app.app(), c.throttle);
        // A start sets "running" at once, and a pass runs before it is cleared.
        if (c.starts) wait_for_runs(++runs);
        EXPECT_FALSE(state->proposals_running().load()) << c.since_last_run << " " << c.throttle;
        EXPECT_EQ(passes.load(), static_cast<int>(runs)) << c.since_last_run << " " << c.throttle;
        EXPECT_EQ(run_ends().size(), runs);
    }
}

}  // namespace
}  // namespace vrk::test
