// One provider's run of a model comparison against the gateway fake: what is
// asked, what the record holds on success and on each kind of failure, and
// that only a plan's answer becomes plan items.
#include <gtest/gtest.h>

#include "app/models/model_comparison.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/imap/run_async.hpp"

using namespace vrk;

namespace {

// The answer names its source as letter 1, and its quote appears word for word in the body of the
// single letter that the fixture's shared data holds.
const std::string kPlan =
    R"({"items":[{"kind":"meeting","title":"Встреча с Игорем по смете","date":"2031-03-12","time":"15:00","with":"Игорь Белов","quote":"встретимся 12 марта в 15:00","letter":1}]})";

// GoogleTest builds a new fixture for each test, so scripted answers and counted requests do not
// carry over from one test to the next.
class Comparison : public ::testing::Test {
protected:
    gateway::GatewayConfig provider(std::string model = "m") const {
        return gateway::GatewayConfig{.api = gateway::OpenAiCompatible{.base_url = bed_.fake.origin() + "/v1",
                                                                       .api_key = "k",
                                                                       .model = std::move(model)},
                                      .proxy = {}};
    }

    // What is sent and what is read are set separately: the request carries finished messages,
    // while the letters travel beside it. The plan flag is the only part that varies between runs.
    std::shared_ptr<const models::ComparisonShared> shared(bool plan) const {
        auto s = std::make_shared<models::ComparisonShared>();
        s->request.messages = {{gateway::MsgRole::System, "Составь план"}, {gateway::MsgRole::User, "Письмо 1: встретимся 12 марта в 15:00"}};
        s->plan = plan;
        s->letters = {writer::LetterContext{.body = "Игорь, встретимся 12 марта в 15:00 по смете.", .date = 1'900'000'000}};
        return s;
    }

    // Drives the coroutine to its end on the fixture's io_context, then turns the record into JSON
    // text and parses it back, so the assertions see what a reader of that text would.
    json::Value run(const std::string& id, gateway::GatewayConfig config, bool plan) {
        auto run = models::model_comparison_run(
            {.provider_id = id, .name = "Провайдер " + id, .config = std::move(config), .shared = shared(plan), .clock = bed_.clock});
        return json::Value::parse(json::to_json_text(test::run_async(io_, std::move(run))));
    }

    test::GatewayBed bed_;
    boost::asio::io_context io_;
};

TEST_F(Comparison, AnAnsweredPlanIsRecordedWithItsModelItemsAndSentMessages) {
    bed_.fake.script("POST /v1/chat/completions", {test::openai_answer(kPlan, "gpt-test")});
    const auto result = run("p1", provider(), true);

    std::vector<std::string> keys;
    // The whole key list is compared, so adding, renaming or losing a field in the record fails
    // here.
    for (const auto& [key, value] : result.items()) keys.push_back(key);
    // The record's keys as the page reads them (the parsed object sorts them).
    EXPECT_EQ(keys, (std::vector<std::string>{"error", "items", "latencyMs", "model", "name", "providerId", "sent", "text"}));
    EXPECT_EQ(result["providerId"], "p1");
    EXPECT_EQ(result["name"], "Провайдер p1");
    // The config asks for "m" and the fake answers as "gpt-test", so this shows the record takes
    // the model from the answer. The request body is checked for "m" below.
    EXPECT_EQ(result["model"], "gpt-test");
    EXPECT_EQ(result["text"], kPlan);
    EXPECT_TRUE(result["error"].is_null());
    // Must be an ASSERT: the next line indexes the first item, so the test has to stop if there is
    // none.
    ASSERT_EQ(result["items"].size(), 1u);
    const auto& item = result["items"][0];
    EXPECT_EQ(item["kind"], "meeting");
    EXPECT_EQ(item["withWhom"], "Игорь Белов");
    EXPECT_EQ(item["letter"], 1);
    // Only the presence of these keys is required; their values are not pinned here.
    for (const char* key : {"title", "quote", "start", "hasTime", "dated", "notes", "dropped"})
        EXPECT_TRUE(item.contains(key)) << key;
    EXPECT_EQ(result["sent"], json::Value::parse(R"([{"role":"system","content":"Составь план"},
        {"role":"user","content":"Письмо 1: встретимся 12 марта в 15:00"}])"));

    const auto asked = json::Value::parse(bed_.fake.requests_to("POST /v1/chat/completions").at(0).body);
    EXPECT_EQ(asked["model"], "m");
    EXPECT_EQ(asked["messages"].size(), 2u);
}

TEST_F(Comparison, OnlyAPlanTaskReadsItems) {
    // The same valid plan text as above, so the empty items can only come from the plan flag being
    // false.
    bed_.fake.script("POST /v1/chat/completions", {test::openai_answer(kPlan)});
    EXPECT_TRUE(run("p1", provider(), false)["items"].empty());
}

TEST_F(Comparison, AFailingProviderGivesItsErrorAndNothingElse) {
    bed_.fake.script("POST /v1/chat/completions", {test::openai_error(500, "сервер модели упал")});
    auto unusable = provider();
    unusable.proxy.proxy = "http://[не адрес";
    // Both runs finish while the list is being built, before the first check, and p1 goes first.
    for (const auto& [what, result] : {std::pair{"request refused", run("p1", provider(), true)},
                                       std::pair{"no gateway from the settings", run("p2", unusable, true)}}) {
        EXPECT_TRUE(result["error"].is_string() && !result["error"].get<std::string>().empty()) << what << ": " << result;
        EXPECT_EQ(result["model"], "") << what;
        EXPECT_EQ(result["text"], "") << what;
        EXPECT_TRUE(result["items"].empty()) << what;
        // Holds for p1 too, although its request did reach the fake.
        EXPECT_TRUE(result["sent"].empty()) << what;
    }
    // The one request is p1's: the 500 is not retried, and p2 fails before anything reaches the
    // fake.
    EXPECT_EQ(bed_.fake.requests_to("POST /v1/chat/completions").size(), 1u);
}

}  // namespace
