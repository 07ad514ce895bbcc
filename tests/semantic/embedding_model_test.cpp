// The model end to end on the tiny synthetic model: its vectors against the
// pure-Python reference (tiny_model_reference.py wrote expected_vectors.json),
// the guarantees callers rely on, and a clear failure for every damaged file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/semantic/embedding_model.hpp"
#include "core/semantic/piece_tokenizer.hpp"
#include "tests/support/tiny_model.hpp"
#include "tests/support/temp_dir.hpp"

using vrk::semantic::embed_texts;
using vrk::semantic::EmbeddingModel;
using vrk::semantic::EmbedRole;
using vrk::semantic::load_embedding_model;
using vrk::semantic::PieceTokenizer;

namespace {

// Writes a tiny model into a temporary directory, loads it through the public loader and checks
// the vectors it gives, or damages one file first and checks the error. The helpers record a
// failed load or embedding and hand back a null pointer or an empty vector, which the tests then
// catch. Comparison with the reference allows this tolerance per component, while comparisons
// between two runs of the same code demand exact equality.
constexpr double kTolerance = 1e-5;

// Returns null after a recorded failure, so callers have to assert on the pointer before they
// dereference it.
std::shared_ptr<const EmbeddingModel> load(const vrk::test::TempDir& dir) {
    auto model = load_embedding_model(dir.path());
    EXPECT_TRUE(model.ok()) << model.error().text();
    return model.ok() ? *model : nullptr;
}

std::vector<float> embed_one(const EmbeddingModel& model, const std::string& text, EmbedRole role) {
    auto vectors = embed_texts(model, {text}, role);
    EXPECT_TRUE(vectors.ok()) << vectors.error().text();
    return vectors.ok() && vectors->size() == 1 ? vectors->front() : std::vector<float>{};
}

// The largest difference of any single component, not a Euclidean length: {0.5, 0.25} against
// {0.5, 0.125} gives 0.125. Vectors of different sizes are infinitely far apart, so an empty
// vector from a failed embedding cannot pass an upper bound.
double distance(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = a.size() == b.size() ? 0 : INFINITY;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(double(a[i]) - b[i]));
    return worst;
}

// A fixture with the tiny model written in its usual form.
class TinyModel : public ::testing::Test {
protected:
    // The files must exist before the load. A fatal failure in SetUp makes googletest skip the
    // test body, so the tests may dereference model without checking it.
    void SetUp() override {
        vrk::test::write_tiny_model(dir.path());
        model = load(dir);
        ASSERT_TRUE(model);
    }
    // Declared before the model and therefore destroyed after it.
    vrk::test::TempDir dir;
    std::shared_ptr<const EmbeddingModel> model;
};

}  // namespace

TEST_F(TinyModel, MatchesTheReferenceForwardPass) {
    const auto expected =
        nlohmann::json::parse(vrk::test::read_file(vrk::test::tiny_model_fixtures() / "expected_vectors.json"));
    // Without a lower bound an empty list of cases would let the loop below pass without checking
    // anything.
    ASSERT_GE(expected["cases"].size(), 6u);
    // The reference starts from hand-made ids; checking them first tells a
    // tokenizer fault from an encoder fault.
    auto tokenizer = PieceTokenizer::parse(vrk::test::read_file(vrk::test::tiny_model_fixtures() / "tokenizer.json"));
    ASSERT_TRUE(tokenizer.ok()) << tokenizer.error().text();
    for (const auto& c : expected["cases"]) {
        const std::string text = c["text"];
        const EmbedRole role = c["role"] == "query" ? EmbedRole::Query : EmbedRole::Passage;
        // The ids are those of the role word, a colon, a space and the text, cut at 16. embed_one
        // gets the bare text, so a matching vector shows that embed_texts adds the same prefix by
        // itself.
        EXPECT_EQ(tokenizer->token_ids(c["role"].get<std::string>() + ": " + text, 16),
                  c["ids"].get<std::vector<std::int32_t>>())
            << c["role"] << " " << text;
        const auto vector = embed_one(*model, text, role);
        EXPECT_LT(distance(vector, c["vector"].get<std::vector<float>>()), kTolerance) << c["role"] << " " << text;
    }
}

TEST(EmbeddingModel, ReadsEveryNamingOfTheWeights) {
    const std::string text = "мир мим";
    std::vector<float> first;
    // The four combinations of the two naming flags. The tensors are otherwise the same, so the
    // vectors must be equal to the last bit. The first round only sets the vector that the other
    // three are compared with.
    for (vrk::test::TinyNaming naming : {vrk::test::TinyNaming{true, false}, vrk::test::TinyNaming{false, false},
                                         vrk::test::TinyNaming{false, true}, vrk::test::TinyNaming{true, true}}) {
        vrk::test::TempDir dir;
        vrk::test::write_tiny_model(dir.path(), vrk::test::safetensors_bytes(vrk::test::tiny_tensors(naming)));
        auto model = load(dir);
        ASSERT_TRUE(model);
        const auto vector = embed_one(*model, text, EmbedRole::Query);
        if (first.empty()) first = vector;
        EXPECT_EQ(vector, first) << naming.bert_prefix << naming.gamma_beta;
    }
}

TEST_F(TinyModel, GivesUnitVectorsInTheOrderOfTheTexts) {
    // Texts of different lengths, an empty one, and characters that the tokenizer folds, all in
    // one batch. A text must get the same vector here as when embedded alone, so its neighbours
    // may not influence it.
    const std::vector<std::string> texts = {"abcd", "мир", "", "ab cd", "ＡＢ", "мим", "abc d", "ﬁle"};
    auto batch = embed_texts(*model, texts, EmbedRole::Passage);
    ASSERT_TRUE(batch.ok()) << batch.error().text();
    ASSERT_EQ(batch->size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        double length = 0;
        // Summed in double, so rounding in the sum stays far below the tolerance of 1e-6.
        for (float v : (*batch)[i]) length += double(v) * v;
        EXPECT_NEAR(std::sqrt(length), 1.0, 1e-6) << texts[i];
        EXPECT_EQ((*batch)[i], embed_one(*model, texts[i], EmbedRole::Passage)) << texts[i];
    }
    // An empty list is a success with no vectors, not an error.
    auto none = embed_texts(*model, {}, EmbedRole::Query);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST_F(TinyModel, TheRoleWordChangesTheVector) {
    // The bound is 0.001, a hundred times what is tolerated as noise against the reference.
    EXPECT_GT(distance(embed_one(*model, "abcd", EmbedRole::Query), embed_one(*model, "abcd", EmbedRole::Passage)),
              100 * kTolerance);
    // An empty query is the role word alone, not an empty vector.
    EXPECT_EQ(embed_one(*model, "", EmbedRole::Query).size(), 8u);
}

TEST_F(TinyModel, ThreadsSharingTheModelGetTheSameVectors) {
    const std::vector<std::string> texts(16, "мир мим abcd");
    const auto alone = embed_one(*model, texts[0], EmbedRole::Passage);
    // Sized before the threads start and not resized afterwards, so each thread can write to its
    // own element without a lock.
    std::vector<std::vector<std::vector<float>>> results(2);
    {
        // A jthread joins in its destructor, so the end of this block waits for both threads
        // before the results are read.
        std::vector<std::jthread> threads;
        for (auto& result : results)
            threads.emplace_back([&] {
                for (int round = 0; round < 20; ++round) {
                    auto vectors = embed_texts(*model, texts, EmbedRole::Passage);
                    // A failed call stores nothing. If every round fails, the element stays empty
                    // and the size check below reports it on the main thread.
                    if (vectors.ok()) result = std::move(vectors).value();
                }
            });
    }
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), texts.size());
        for (const auto& vector : result) EXPECT_EQ(vector, alone);
    }
}

TEST(EmbeddingModel, DamagedFilesFailWithAClearText) {
    using vrk::test::safetensors_bytes;
    using vrk::test::TinyTensor;
    using Header = nlohmann::json;
    const auto tensors = vrk::test::tiny_tensors();
    const std::string good = safetensors_bytes(tensors);
    // The name as it stands in the file, with the "bert." prefix. Errors about a tensor that was
    // found quote this name, while those about a missing tensor give it without the prefix, as the
    // expected texts show.
    const std::string query = "bert.encoder.layer.1.attention.self.query.weight";

    // Starts from the valid fixture and changes what the edit touches, so the failure can be
    // traced to that one setting.
    auto config_with = [](std::function<void(nlohmann::json&)> edit) {
        auto config = nlohmann::json::parse(vrk::test::read_file(vrk::test::tiny_model_fixtures() / "config.json"));
        edit(config);
        return config.dump();
    };
    std::string long_header = good;
    // The length field is eight little-endian bytes, so a 1 in byte 5 adds 2^40 = 1099511627776 to
    // the real length. The real length changes the last digits, and so the expected text stops at
    // 1099511.
    long_header[5] = '\x01';  // a header length of 2^40 bytes

    using Damage = std::function<void(const std::filesystem::path& dir)>;
    // The closure keeps its own copy of the content, because the damage is done later, in the
    // loop. Binary mode writes the bytes unchanged on every platform.
    auto write = [](const char* name, std::string content) -> Damage {
        return [name, content](const std::filesystem::path& dir) {
            std::ofstream(dir / name, std::ios::binary) << content;
        };
    };
    auto remove = [](const char* name) -> Damage {
        return [name](const std::filesystem::path& dir) { std::filesystem::remove(dir / name); };
    };
    auto weights = [&](std::string bytes) { return write("model.safetensors", std::move(bytes)); };
    // The edit is applied to the JSON header while the tensors passed in stay intact, so header
    // and data contradict each other.
    auto header = [&](std::function<void(Header&)> edit) { return weights(safetensors_bytes(tensors, edit)); };
    // Works on a copy, so the other cases still see the full set of tensors.
    auto without = [&](const std::string& name) {
        auto fewer = tensors;
        std::erase_if(fewer, [&](const TinyTensor& t) { return t.name == name; });
        return weights(safetensors_bytes(fewer));
    };

    using Kind = vrk::CoreError::Kind;
    // A missing file is expected as Io and a damaged one as Other. The text in says is a fragment
    // that has to occur somewhere in the error.
    struct Case {
        const char* why;
        Damage damage;
        Kind kind;
        std::string says;
    };
    // The header that is not JSON needs its explicit size of 12, eight length bytes and four
    // braces, since a plain literal would end at the first zero byte. Config cases rest on the
    // model's own numbers: 3 heads do not divide a width of 8, a vocabulary of 20 ends at id 19
    // while the tokenizer uses 21, and a third layer would have index 2 where the file stops at 1.
    const std::vector<Case> cases = {
        {"no config", remove("config.json"), Kind::Io, "модель поиска: нет файла config.json"},
        {"no tokenizer", remove("tokenizer.json"), Kind::Io, "модель поиска: нет файла tokenizer.json"},
        {"no weights", remove("model.safetensors"), Kind::Io, "модель поиска: нет файла model.safetensors"},
        {"shorter than the length field", weights(good.substr(0, 5)), Kind::Other,
         "файл model.safetensors повреждён: файл короче длины заголовка"},
        {"cut in the data", weights(good.substr(0, good.size() - 100)), Kind::Other, "вне файла"},
        {"cut in the header", weights(good.substr(0, 40)), Kind::Other, "больше файла"},
        {"header length beyond the file", weights(long_header), Kind::Other, "длина заголовка 1099511"},
        {"header not JSON", weights(std::string("\x04\0\0\0\0\0\0\0{{{{", 12)), Kind::Other, "заголовок не JSON"},
        {"offsets beyond the data", header([&](Header& h) { h[query]["data_offsets"][1] = 1 << 20; }), Kind::Other,
         "тензор " + query + ": данные ["},
        {"offsets against the size",
         header([&](Header& h) { h[query]["data_offsets"][1] = h[query]["data_offsets"][0].get<int>() + 8; }),
         Kind::Other, "не совпадает с размером данных"},
        {"offsets reversed", header([&](Header& h) {
             // The end lies before the start. Their difference is -4, which would wrap to a huge
             // size in unsigned arithmetic.
             h[query]["data_offsets"] = {8, 4};
         }),
         Kind::Other, "перевёрнуты"},
        {"a tensor of the wrong shape", header([&](Header& h) {
             // 4 × 16 is 64 elements, just like 8 × 8, so the size of the data still fits and the
             // shape itself has to be compared.
             h[query]["shape"] = {4, 16};
         }),
         Kind::Other, "тензор bert.encoder.layer.1.attention.self.query.weight формы [4, 16], а нужна [8, 8]"},
        {"a shape that overflows", header([&](Header& h) {
             // The product of the first two is 2^124, far beyond 64 bits, and the final 0 would
             // make the total look harmless. The overflow has to be noticed before that factor
             // hides it.
             h[query]["shape"] = {1ll << 62, 1ll << 62, 0};
         }),
         Kind::Other, "форма больше файла"},
        {"an unknown dtype", header([&](Header& h) { h[query]["dtype"] = "Q4"; }), Kind::Other,
         "тип Q4 не поддерживается"},
        {"a tensor missing", without("bert.encoder.layer.1.output.LayerNorm.bias"), Kind::Other,
         "нет тензора encoder.layer.1.output.LayerNorm.bias"},
        {"config not JSON", write("config.json", "{\"hidden_size\": "), Kind::Other,
         "файл config.json повреждён: не JSON"},
        {"config without hidden_size", write("config.json", config_with([](auto& c) { c.erase("hidden_size"); })),
         Kind::Other, "файл config.json повреждён: нет hidden_size"},
        {"heads that do not divide the width",
         write("config.json", config_with([](auto& c) { c["num_attention_heads"] = 3; })), Kind::Other, "не делится"},
        {"another activation", write("config.json", config_with([](auto& c) { c["hidden_act"] = "relu"; })),
         Kind::Other, "hidden_act \"relu\" не поддерживается"},
        {"a vocabulary smaller than the tokenizer's",
         write("config.json", config_with([](auto& c) { c["vocab_size"] = 20; })), Kind::Other,
         "файл tokenizer.json повреждён: номер 21 вне словаря модели"},
        {"a model the file does not fit",
         write("config.json", config_with([](auto& c) { c["num_hidden_layers"] = 3; })), Kind::Other,
         "нет тензора encoder.layer.2.attention.self.query.weight"},
        {"tokenizer not Unigram", write("tokenizer.json", R"({"model": {"type": "WordPiece", "vocab": {}}})"),
         Kind::Other, "файл tokenizer.json повреждён: модель WordPiece, а нужна Unigram"},
    };
    for (const auto& c : cases) {
        // A new directory for each case, because the damage stays on disk.
        vrk::test::TempDir dir;
        vrk::test::write_tiny_model(dir.path());
        // The files lie in the directory that embedding_model_dir derives from the root, while the
        // loader is given the root.
        c.damage(vrk::semantic::embedding_model_dir(dir.path()));
        auto model = load_embedding_model(dir.path());
        ASSERT_FALSE(model.ok()) << c.why;
        EXPECT_EQ(model.error().kind(), c.kind) << c.why;
        EXPECT_NE(model.error().text().find(c.says), std::string::npos) << c.why << ": " << model.error().text();
    }
}
