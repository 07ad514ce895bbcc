// The tokenizer on the tiny model's hand-made vocabulary (tiny_model/tokenizer.json),
// whose scores are chosen so that each case below shows one rule: the best
// total score over the longest match, one unknown token for a run of unknown
// characters, the folding of the text, the word mark, the cut at the limit.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/semantic/piece_tokenizer.hpp"
#include "tests/support/tiny_model.hpp"
#include "tests/support/temp_dir.hpp"

using vrk::semantic::PieceTokenizer;

namespace {

// Parses the tiny model's tokenizer.json, as it is or with one setting edited, and compares the
// ids for short texts with lists worked out by hand. An edited file goes through the same parse as
// the original, so a setting must either show in the ids or be refused with an error. In the
// expected lists 0 opens a text, 2 closes it, 3 is the unknown token and 4 is the word mark
// standing alone. The limit counts the opening and closing ids too.
constexpr std::size_t kMaxTokens = 16;

// Parsed anew on each call, so an edit made for one case does not reach the next.
nlohmann::json tiny_tokenizer_json() {
    return nlohmann::json::parse(vrk::test::read_file(vrk::test::tiny_model_fixtures() / "tokenizer.json"));
}

PieceTokenizer tokenizer_of(const nlohmann::json& file) {
    auto tokenizer = PieceTokenizer::parse(file.dump());
    EXPECT_TRUE(tokenizer.ok()) << tokenizer.error().text();
    return std::move(tokenizer).value();
}

struct Case {
    const char* why;
    const char* text;
    std::vector<std::int32_t> ids;
};

std::vector<std::int32_t> repeated(std::int32_t id, std::size_t n) {
    return std::vector<std::int32_t>(n, id);
}

}  // namespace

TEST(PieceTokenizer, CutsTextsIntoTheIdsOfTheBestPieces) {
    const PieceTokenizer tokenizer = tokenizer_of(tiny_tokenizer_json());
    // The limit of 16 leaves room for 14 pieces between the opening 0 and the closing 2. Each "ab"
    // is the single piece 8, and the text has more words than fit, so the cut must drop words and
    // not the end token.
    std::vector<std::int32_t> sixteen = {0};
    for (auto id : repeated(8, 14)) sixteen.push_back(id);
    sixteen.push_back(2);
    // Piece 8 is "ab" with its word mark and 9 is "cd" without one. That is why "ab cd" becomes 8,
    // 4, 9: no piece joins the mark to "cd", so the mark takes a token of its own. In the snowman
    // case both unknown characters share one 3, and the known "c" after them is 21.
    const std::vector<Case> cases = {
        // ▁ab + cd scores -4, the longest first piece ▁abc + d only -4.3.
        {"best total over longest match", "abcd", {0, 8, 9, 2}},
        {"the role word is pieces like any other", "query: abcd", {0, 5, 6, 8, 9, 2}},
        {"a run of unknown characters is one unknown token", "ab\u2603\u2603c", {0, 8, 3, 21, 2}},
        {"ﬁ folds to fi", "\ufb01le", {0, 12, 13, 2}},
        {"full-width letters fold", "\uff21\uff22", {0, 14, 2}},
        {"runs of spaces collapse", "ab   cd", {0, 8, 4, 9, 2}},
        {"line breaks and tabs are spaces, controls are dropped", "ab\n\t cd\x01", {0, 8, 4, 9, 2}},
        {"the first word gets the mark", "cd", {0, 4, 9, 2}},
        {"a leading space is the first word's mark", " ab", {0, 8, 2}},
        {"Cyrillic pieces; м alone is not a piece", "мир мим", {0, 15, 16, 17, 3, 2}},
        {"an empty text is the mark alone", "", {0, 4, 2}},
        {"malformed bytes are one unknown character", "ab\xff", {0, 8, 3, 2}},
        {"cut to the limit with </s> kept", "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab", sixteen},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenizer.token_ids(c.text, kMaxTokens), c.ids) << c.why;
}

TEST(PieceTokenizer, FollowsTheSettingsOfTheFile) {
    struct Variant {
        const char* why;
        std::function<void(nlohmann::json&)> edit;
        const char* text;
        std::vector<std::int32_t> ids;
    };
    // With the normalizer on, the first text would be 12, 13, 4, 9. Without it the ligature is one
    // unknown character, so the leading mark stands alone as 4, then come 3 and 13 for "le", and
    // each of the two spaces yields its own 4.
    const std::vector<Variant> variants = {
        {"without a normalizer ﬁ stays unknown and spaces stay",
         [](nlohmann::json& f) { f["normalizer"] = nullptr; },
         "\ufb01le  cd",
         {0, 4, 3, 13, 4, 4, 9, 2}},
        {"plain NFKC keeps line breaks",
         [](nlohmann::json& f) {
             // The ligature is still folded, giving 12 and 13, but the line break is no longer
             // turned into a space. It becomes the unknown 3, and "cd" follows without a mark.
             f["normalizer"] = {{"type", "NFKC"}};
         },
         "\ufb01le\ncd",
         {0, 12, 13, 3, 9, 2}},
        {"no mark before the first word",
         [](nlohmann::json& f) {
             // Both settings that can ask for a leading mark are changed. Piece 8 needs the mark,
             // so "ab" falls apart into 19 and 20.
             f["pre_tokenizer"].erase("add_prefix_space");
             f["pre_tokenizer"]["prepend_scheme"] = "never";
         },
         "abcd",
         {0, 19, 20, 9, 2}},
        {"special ids from the vocabulary when the template has none",
         [](nlohmann::json& f) { f["post_processor"].erase("special_tokens"); },
         "cd",
         {0, 4, 9, 2}},
        {"the template's ids win over the vocabulary",
         [](nlohmann::json& f) {
             // A special token may stand for several ids: both are appended, in the order given,
             // in place of the single 2.
             f["post_processor"]["special_tokens"]["</s>"]["ids"] = {1, 2};
         },
         "cd",
         {0, 4, 9, 1, 2}},
    };
    for (const auto& v : variants) {
        nlohmann::json file = tiny_tokenizer_json();
        v.edit(file);
        EXPECT_EQ(tokenizer_of(file).token_ids(v.text, kMaxTokens), v.ids) << v.why;
    }
}

TEST(PieceTokenizer, RefusesSettingsThatWouldChangeTheIds) {
    struct Refusal {
        std::function<void(nlohmann::json&)> edit;
        const char* says;
    };
    // Each edit asks for something the tokenizer does not carry out or removes something it needs.
    // The last one leaves vocabulary entry 4, the word mark, without a score. Parsing has to fail,
    // since ignoring the setting would give ids that do not match the model's training.
    const std::vector<Refusal> refusals = {
        {[](nlohmann::json& f) { f["model"]["type"] = "BPE"; }, "модель BPE, а нужна Unigram"},
        {[](nlohmann::json& f) {
             // Added after the existing steps, so one unsupported step is enough to refuse a chain
             // that is otherwise valid.
             f["normalizer"]["normalizers"].push_back({{"type", "Lowercase"}});
         },
         "нормализатор Lowercase не поддерживается"},
        {[](nlohmann::json& f) { f["normalizer"]["normalizers"][1]["content"] = "_"; }, "нормализатор {"},
        {[](nlohmann::json& f) {
             f["pre_tokenizer"] = {{"type", "Whitespace"}};
         },
         "Whitespace, а нужно Metaspace"},
        {[](nlohmann::json& f) {
             f["post_processor"] = {{"type", "BertProcessing"}};
         },
         "BertProcessing"},
        {[](nlohmann::json& f) { f["post_processor"]["single"][2]["SpecialToken"]["type_id"] = 1; }, "type_id 0"},
        {[](nlohmann::json& f) { f["model"]["byte_fallback"] = true; }, "byte_fallback"},
        {[](nlohmann::json& f) { f["model"].erase("unk_id"); }, "unk_id"},
        {[](nlohmann::json& f) { f["model"]["vocab"][4] = {"▁"}; }, "элемент словаря 4"},
    };
    for (const auto& r : refusals) {
        nlohmann::json file = tiny_tokenizer_json();
        r.edit(file);
        auto tokenizer = PieceTokenizer::parse(file.dump());
        ASSERT_FALSE(tokenizer.ok()) << r.says;
        // Two checks on one text: the fixed opening names the model and the file, and the fragment
        // from the table shows that the refusal came from the edited setting and not from some
        // other check.
        EXPECT_NE(tokenizer.error().text().find("модель поиска: файл tokenizer.json повреждён: "), std::string::npos)
            << tokenizer.error().text();
        EXPECT_NE(tokenizer.error().text().find(r.says), std::string::npos) << tokenizer.error().text();
    }
}
