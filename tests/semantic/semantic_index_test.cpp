// Search by meaning in the application: the model's files fetched from a model
// host on loopback (HTTPS with a test CA) through ".part" files, loaded and
// announced; a failed or damaged download leaves nothing that passes for a
// file; the index pass gives every letter a vector, batch by batch; the three
// commands answer as the search box expects.
#include <gtest/gtest.h>


#include "app/commands/command_list.hpp"
#include "app/semantic/index_builder.hpp"
#include "app/semantic/model_download.hpp"
#include "app/semantic/semantic_index.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/letters/search_candidates.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/tiny_model.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

using namespace vrk;
using namespace std::chrono_literals;

namespace {

// Runs the model download, the index pass and the three semantic commands against a test
// application with temporary folders and a temporary mail store. The fixture starts a scripted
// HTTPS host, fills it from a tiny model written to a second folder, and registers the shell state
// and the semantic index as managed states. A test scripts the replies first, then calls prepare()
// or a command, and then looks at the events, the model folder, the stored vectors or the host's
// request log.
class SearchByMeaning : public ::testing::Test {
protected:
    // The folder is a function-local static, so it lasts as long as the authority built on its
    // path. This runs once, before the first fixture constructor, which dereferences ca_.
    static void SetUpTestSuite() {
        static test::TempDir ca_dir;
        ca_ = new test::TestCa(ca_dir.path());
        // The host's certificate is issued by this authority, so the anchor must be in place
        // before the first download.
        ASSERT_TRUE(net::add_test_trust_anchor(ca_->ca_pem()));
    }

    // The state is built on the handle of mail_, so letters a test adds through mail_ are the ones
    // the application sees. The address given to the index ends in "/m/", which is why the host's
    // scripts are keyed by "GET /m/" and the file name.
    SearchByMeaning() : host_(ca_->issue_server("models")), app_(commands::application_commands()) {
        state_ = std::make_shared<shell::AppState>(mail_.handle());
        app_.managed().manage(state_);
        index_ = std::make_shared<semantic::SemanticIndex>(data_.path(), host_.origin() + "/m/");
        app_.managed().manage(index_);
        // The files a model host would serve, as the tiny model has them.
        test::write_tiny_model(source_.path());
        const auto dir = semantic::embedding_model_dir(source_.path());
        // Keyed by the bare file name, which serve_all() appends to the path and the tests use to
        // fetch the expected bytes.
        for (const auto name : semantic::kEmbeddingModelFiles) served_[std::string(name)] = test::read_file(dir / name);
    }

    // Every file whole, the large one in three pieces so that progress shows.
    void serve_all() {
        for (const auto& [name, bytes] : served_) {
            test::FakeReply reply{.pieces = {bytes}};
            if (name == "model.safetensors") {
                const auto third = bytes.size() / 3;
                // The last piece has no length and takes the remainder: 10 bytes would go out as
                // 3, 3 and 4.
                reply.pieces = {bytes.substr(0, third), bytes.substr(third, third), bytes.substr(2 * third)};
            }
            // Tests that need another answer for one path call script() again after serve_all()
            // and count on the newer list of replies being used.
            host_.script("GET /m/" + name, {reply});
        }
    }

    // Runs the download on the application's runtime and returns only when it has ended, so a test
    // can check the folder right after.
    Status prepare() { return app_.runtime().block_on(semantic::download_embedding_model(app_.app())); }

    std::vector<std::string> in_model_folder() const {
        std::vector<std::string> names;
        std::error_code error;
        // With the error_code overload a missing folder gives an empty list instead of an
        // exception, so "no folder" and "nothing in it" look the same to a test.
        for (const auto& entry : std::filesystem::directory_iterator(semantic::embedding_model_dir(data_.path()), error))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting lets the tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<json::Value> progress() {
        std::vector<json::Value> out;
        for (const auto& [name, payload] : app_.shell().events())
            if (name == "semantic-progress") out.push_back(*json::parse_strict(payload));
        return out;
    }

    json::Value answer(const std::string& name, json::Value args = json::Value::object()) {
        const auto a = app_.call_and_wait(name, std::move(args));
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a failed command the test goes on with whatever the answer parses to, or
        // with null.
        EXPECT_TRUE(a.ok) << name << ": " << a.json;
        auto parsed = json::parse_strict(a.json);
        return parsed ? *parsed : json::Value();
    }

    static test::TestCa* ca_;
    // The folders are declared before the host and the application, so they are made first and
    // removed last.
    test::TempDir data_, source_;
    test::ScriptedHttps host_;
    test::MailStore mail_;
    test::TestApp app_;
    std::shared_ptr<shell::AppState> state_;
    std::shared_ptr<semantic::SemanticIndex> index_;
    std::map<std::string, std::string> served_;
};
test::TestCa* SearchByMeaning::ca_ = nullptr;

TEST_F(SearchByMeaning, PreparingFetchesTheFilesLoadsTheModelAndIndexesTheMail) {
    for (int i = 0; i < 3; ++i) mail_.add({.subject = "Счёт " + std::to_string(i), .body = "Оплатите до пятницы"});
    serve_all();
    const auto prepared = prepare();
    ASSERT_TRUE(prepared.ok()) << prepared.error().text();
    EXPECT_TRUE(state_->embedding_model());
    EXPECT_TRUE(index_->downloaded());
    // The exact list also shows that no ".part" file is left beside the finished ones.
    EXPECT_EQ(in_model_folder(), (std::vector<std::string>{"config.json", "model.safetensors", "tokenizer.json"}));

    const auto events = progress();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["phase"], "download");
    EXPECT_EQ(events.back()["phase"], "ready") << "the builder's own progress starts after it";
    // The last report of the download counts every byte of the three files;
    // the large one came in chunks without its length, so the total is unknown.
    std::uint64_t bytes = 0;
    for (const auto& [name, served] : served_) bytes += served.size();
    EXPECT_EQ(events[events.size() - 2], (json::Value{{"phase", "download"}, {"done", bytes}, {"total", 0}}));

    // The builder starts with the model and gives the letters their vectors.
    ASSERT_TRUE(test::wait_until([&] { return mail::embedding_counts(mail_.store())->embedded == 3; }, 10s));
    // A second preparation finds the model loaded and fetches nothing.
    ASSERT_TRUE(prepare().ok());
    // The count covers both preparations, so a second download would make it 2.
    EXPECT_EQ(host_.requests_to("GET /m/model.safetensors").size(), 1u);
}

TEST_F(SearchByMeaning, AFailedDownloadKeepsOnlyWholeFilesAndTheNextTryFetchesTheRest) {
    serve_all();
    // The replies are used in turn: the first try gets the 404, the second the real file.
    host_.script("GET /m/tokenizer.json", {{.status = 404, .pieces = {"нет"}}, {.pieces = {served_["tokenizer.json"]}}});
    const auto failed = prepare();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "загрузка tokenizer.json: 404 Not Found");
    // The whole config.json stays, and model.safetensors is absent because the try ended at
    // tokenizer.json.
    EXPECT_EQ(in_model_folder(), std::vector<std::string>{"config.json"});
    EXPECT_FALSE(state_->embedding_model());

    ASSERT_TRUE(prepare().ok());
    EXPECT_EQ(host_.requests_to("GET /m/config.json").size(), 1u) << "a whole file is not fetched again";
    EXPECT_TRUE(state_->embedding_model());
}

TEST_F(SearchByMeaning, AModelThatDoesNotLoadIsFetchedAfreshNextTime) {
    serve_all();
    const auto whole = served_["model.safetensors"];
    // The first reply is a complete, successful answer that carries only half the bytes, so the
    // fault shows when the model is loaded and not as a download error.
    host_.script("GET /m/model.safetensors", {{.pieces = {whole.substr(0, whole.size() / 2)}}, {.pieces = {whole}}});
    const auto failed = prepare();
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().text().find("model.safetensors"), std::string::npos) << failed.error().text();
    // Here config.json and tokenizer.json go too, although they arrived whole; after a failed
    // download the whole files stay.
    EXPECT_TRUE(in_model_folder().empty());
    EXPECT_FALSE(state_->embedding_model());

    ASSERT_TRUE(prepare().ok()) << "the failed try let go of the preparation";
    EXPECT_TRUE(state_->embedding_model());
}

TEST_F(SearchByMeaning, TheIndexPassGivesEveryLetterAVectorBatchByBatch) {
    for (int i = 0; i < 20; ++i) mail_.add({.subject = "Письмо " + std::to_string(i), .date = 1'700'000'000 + i});
    EXPECT_FALSE(app_.runtime().block_on(semantic::index_waiting_letters(app_.app())).ok()) << "no model yet";

    // The model is put in place by hand, without prepare(), so the letters wait until the test
    // itself runs the pass.
    test::write_tiny_model(data_.path());
    state_->put_embedding_model(*semantic::load_embedding_model(data_.path()));
    auto pass = app_.runtime().block_on(semantic::index_waiting_letters(app_.app()));
    ASSERT_TRUE(pass.ok()) << pass.error().text();
    EXPECT_EQ(*pass, 20);
    // Twenty letters make a batch of 16 and one of 4. "done" adds up over the batches, hence 16
    // and then 20.
    EXPECT_EQ(progress(), (std::vector<json::Value>{{{"phase", "index"}, {"done", 16}, {"total", 20}},
                                                    {{"phase", "index"}, {"done", 20}, {"total", 20}}}));
    // Letters that have a vector are no longer waiting, so a repeated pass handles none.
    EXPECT_EQ(*app_.runtime().block_on(semantic::index_waiting_letters(app_.app())), 0);
}

TEST_F(SearchByMeaning, TheCommandsAnswerAsTheSearchBoxExpects) {
    // The first two letters differ only in account and thread, so the account filter can be tested
    // on equal matches.
    const auto nearby = mail_.add({.account = "a1", .subject = "Счёт на оплату", .thread_key = "near"});
    const auto elsewhere = mail_.add({.account = "a2", .subject = "Счёт на оплату", .thread_key = "other"});
    const auto far = mail_.add({.account = "a1", .subject = "Отпуск", .thread_key = "far"});
    EXPECT_EQ(answer("semantic_status"), *json::parse_strict(
        R"({"enabled":false,"downloaded":false,"ready":false,"indexed":0,"total":3})"));
    const auto early = app_.call_and_wait("semantic_search", {{"query", "счёт"}});
    EXPECT_FALSE(early.ok);
    // The error is itself JSON, a string, so the expected text includes the quotation marks.
    EXPECT_EQ(early.json, R"("поиск по смыслу не готов: модель поиска ещё не загружена")");

    serve_all();
    EXPECT_TRUE(answer("semantic_enable").is_null());
    const auto status = answer("semantic_status");
    EXPECT_EQ(status["enabled"], true);
    // Ready as soon as the enabling command has answered, so that command returns only after the
    // model is loaded.
    EXPECT_EQ(status["ready"], true);
    // The builder the model started is done before the test sets the vectors.
    ASSERT_TRUE(test::wait_until([&] { return mail::embedding_counts(mail_.store())->embedded == 3; }, 10s));

    // The query's own vector for two letters and its opposite for the third:
    // whatever the tiny model makes of the words, the ranking is known.
    auto query = semantic::embed_texts(*state_->embedding_model(), {"счёт"}, semantic::EmbedRole::Query);
    ASSERT_TRUE(query.ok());
    std::vector<float> opposite = query->front();
    // Changing every sign turns the product with the query from its highest value to its lowest:
    // for (0.6, 0.8) it goes from 1 to -1.
    for (auto& x : opposite) x = -x;
    // These replace the vectors the builder has already stored for the same letters.
    ASSERT_TRUE(mail::save_embeddings(mail_.store(), {{nearby, query->front()}, {elsewhere, query->front()},
                                                      {far, opposite}})
                    .ok());
    const auto ids = [](const json::Value& rows) {
        std::vector<std::int64_t> out;
        for (const auto& r : rows) out.push_back(r["id"].get<std::int64_t>());
        // Two letters carry the same vector and tie, so their order means nothing here. The
        // expected lists rely on ids growing in the order the letters were added.
        std::sort(out.begin(), out.end());
        return out;
    };
    // The third letter has a vector too, yet it is missing from the answer: the search leaves out
    // a poor match instead of just ranking it last.
    EXPECT_EQ(ids(answer("semantic_search", {{"query", "счёт"}})), (std::vector<std::int64_t>{nearby, elsewhere}));
    EXPECT_EQ(ids(answer("semantic_search", {{"query", "счёт"}, {"accounts", json::Value::array({"a2"})}})),
              std::vector<std::int64_t>{elsewhere});
    EXPECT_EQ(answer("semantic_search", {{"query", "счёт"}, {"limit", 1}}).size(), 1u);
}

}  // namespace
