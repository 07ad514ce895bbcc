// The model commands end to end through the built executable: a provider saved
// into a private keyring answers a model comparison over a stored letter from
// the scripted provider fake, and the model summary refreshed against no
// organisation lists no checks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {

// Applies to each read_line call, not to a whole request: every line the child prints starts a
// fresh minute. The final wait for its exit gets the same limit.
constexpr auto kLimit = std::chrono::seconds(60);
// Ties the seeded rows together: the account's id, and the account_id of both the mailbox and the
// letter.
constexpr const char* kBox = "custom:me@mail.ru";

// The answer to request `id`, skipping events and other answers.
std::optional<json::Value> answer_of(test::AppProcess& child, int id) {
    // Lines passed over are dropped for good, so answers have to be asked for in the order they
    // arrive: looking for 2 first would discard the answer to 1.
    while (auto line = child.read_line(kLimit)) {
        auto value = json::parse_strict(*line);
        // A line that does not parse is skipped like an event, so stray output does not end the
        // search.
        if (value && value->contains("id") && (*value)["id"] == id) return std::move(*value);
    }
    return std::nullopt;
}

TEST(HeadlessModels, AComparisonAndARefreshedModelSummary) {
    std::string why_not;
    if (!test::PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
    test::GatewayBed bed;
    // The path matches the "/v1" that the saved base_url ends with. The scripted model name
    // differs from the configured "m", so the later check proves that the reported name comes from
    // the answer.
    bed.fake.script("POST /v1/chat/completions", {test::openai_answer("**Что от вас хотят**\n- смета [1]", "gpt-e2e")});

    test::TempDir temp;
    const auto data = temp.path() / "data";
    std::filesystem::create_directories(data);
    {
        // The block closes the test's own store before the child is started on the same data
        // directory.
        auto store = store::Store::open_file((data / "vrk.sqlite").string());
        ASSERT_TRUE(store.ok()) << store.error().text();
        // The letter's id 1 is the one the comparison names in messageIds.
        auto seeded = store->lock()->exec_batch(
            std::string("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('") + kBox +
            "', 'custom', 'me@mail.ru', 'Я', 1);"
            "INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, '" + kBox + "', 'INBOX', 'inbox');"
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, "
            "cc_addrs, subject, date, snippet, body_text, attachments, seen) VALUES (1, '" + kBox +
            "', 1, 1, '<m1@corp.ru>', 'Анна', 'anna@corp.ru', 'me@mail.ru', '', 'Смета', 1700000000, '', "
            "'Пришлите смету.', '[]', 0);");
        ASSERT_TRUE(seeded.ok()) << seeded.error().text();
    }
    const auto ca_file = temp.path() / "gateway-ca.pem";
    // The temporary stream is closed at the end of this statement, so the certificate is fully on
    // disk before the child is told to read it.
    std::ofstream(ca_file) << bed.ca.ca_pem();
    const auto state = temp.path() / "state";
    std::filesystem::create_directories(state);
    test::AppProcess child(VRK_EXECUTABLE,
                           {{"--headless", "--test-trust", ca_file.string(), "--data-dir", data.string()},
                            {{"XDG_STATE_HOME", state.string()}, {"VRK_LOG", std::nullopt}},
                            state / "stderr.txt"});

    const json::Value entry = {{"id", "p1"},
                               {"name", "Мой"},
                               {"config", {{"kind", "open_ai_compatible"}, {"base_url", bed.fake.origin() + "/v1"},
                                           {"api_key", "k-e2e"}, {"model", "m"}, {"masked", false}}}};
    child.write_input(json::to_json_text(json::Value{{"id", 1}, {"cmd", "save_provider"}, {"args", {{"entry", entry}}}}) + "\n");
    auto saved = answer_of(child, 1);
    // An answer without "value" fails here too. The message shows that answer if one came,
    // otherwise the child's errors.
    ASSERT_TRUE(saved && saved->contains("value")) << (saved ? json::to_json_text(*saved) : child.errors());

    // No provider p9 was saved, so two ids go in and a single run is expected back: an unknown id
    // is left out, not reported as a failed run. The newline sits in an ordinary literal because a
    // raw one would send a backslash and an n.
    child.write_input(R"({"id":2,"cmd":"compare_models","args":{"messageIds":[1],"task":"summary","instruction":"",)"
                      R"("providerIds":["p1","p9"]}})" "\n");
    auto compared = answer_of(child, 2);
    ASSERT_TRUE(compared && compared->contains("value")) << (compared ? json::to_json_text(*compared) : child.errors());
    const auto& runs = (*compared)["value"];
    ASSERT_EQ(runs.size(), 1u) << json::to_json_text(runs);
    EXPECT_EQ(runs[0]["providerId"], "p1");
    EXPECT_EQ(runs[0]["model"], "gpt-e2e");
    EXPECT_EQ(runs[0]["text"], "**Что от вас хотят**\n- смета [1]");
    EXPECT_TRUE(runs[0]["error"].is_null());
    EXPECT_EQ(runs[0]["sent"].size(), 2u);

    child.write_input(R"({"id":3,"cmd":"models_mode","args":{"refresh":true}})" "\n");
    auto status = answer_of(child, 3);
    ASSERT_TRUE(status && status->contains("value")) << (status ? json::to_json_text(*status) : child.errors());
    // Compared as text so that only an empty array passes; a null or a missing list would not.
    EXPECT_EQ(json::to_json_text((*status)["value"]["checks"]), "[]");
    EXPECT_EQ((*status)["value"]["boxes"][0]["source"], "own");
    child.close_input();
    // A wait that yields no exit code becomes -1, which cannot be mistaken for a clean exit.
    EXPECT_EQ(child.wait(kLimit).value_or(-1), 0) << child.errors();
}

}  // namespace
}  // namespace vrk
