// The model answers read strictly (key facts, document assessments and
// duties), the lenient value text of meeting minutes and the writer's task kind.
#include <gtest/gtest.h>

#include "core/facts/document_answers.hpp"
#include "core/facts/key_fact.hpp"
#include "core/json/value_text.hpp"
#include "core/writer/writer_task.hpp"

namespace vrk::test {
namespace {

// Runs literal JSON through the strict readers and compares either the value they build or the
// text of the error they give. The tests share no state, only the helper below, which turns any
// result into a string: the error detail on failure, a fixed marker on success. An input that is
// wrongly accepted therefore shows up as a text mismatch, not as a read of an error that isn't
// there. Columns in the expected errors count from 1 and point at the last character read.
template <class T>
std::string failure(const Result<T>& r) {
    return r.ok() ? "(read)" : r.error().detail();
}

TEST(StructuredAnswers, KeyFacts) {
    EXPECT_EQ(facts::read_key_facts("[]").value(), std::vector<facts::KeyFact>{});
    // No field of a key fact is required: an empty object still gives one fact, with every field
    // at its default.
    EXPECT_EQ(facts::read_key_facts("[{}]").value(), std::vector<facts::KeyFact>{{}});
    // A fact may also come as an array, whose elements fill the fields by position. Five elements
    // are enough here, and the sixth field stays empty.
    EXPECT_EQ(facts::read_key_facts(R"([["срок","Отчёт","сдать","Иван","до пятницы"]])").value(),
              (std::vector<facts::KeyFact>{{"срок", "Отчёт", "сдать", "Иван", "до пятницы", {}}}));
    // An unknown field is skipped together with everything nested in it, and the known fields
    // after it are still read.
    EXPECT_EQ(facts::read_key_facts(R"([{"x":{"y":[1,{"z":2}]},"kind":"риск","letters":[]}])").value().at(0).kind,
              "риск");
    // The column shows when a fault is noticed. In the first case column 19 is the closing quote
    // of the second `kind`, so the duplicate is refused before its value is read.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"([{"kind":"a","kind":"b"}])", "duplicate field `kind` at line 1 column 19"},
        {R"([{"kind":null}])", "invalid type: null, expected a string at `kind` at line 1 column 13"},
        {R"([{"letters":[1,"2"]}])", "invalid type: string \"2\", expected u64 at `letters` at line 1 column 18"},
        {R"([{"letters":[3.0]}])", "invalid type: floating point `3`, expected u64 at `letters` at line 1 column 16"},
        {R"([["a","b","c","d","e",[],"g"]])", "invalid length 7, expected fewer elements in array at line 1 column 29"},
        {R"([] и ещё)", "syntax error"},  // a remark after the list fails the whole list
        {R"({})", "invalid type: map, expected a sequence at line 1 column 2"},
    };
    // Only the beginning is compared, so an entry may leave out the tail of the message, as
    // "syntax error" does.
    for (const auto& [text, error] : refused)
        EXPECT_TRUE(failure(facts::read_key_facts(text)).starts_with(error)) << text << ": "
                                                                                << failure(facts::read_key_facts(text));
}

TEST(StructuredAnswers, DocumentAnswers) {
    // The first item gives only `i`; its level and note come back empty instead of failing the
    // answer.
    auto assess = facts::read_doc_assess(R"({"summary":"s","items":[{"i":0},{"i":2,"level":"важно","note":"n"}]})");
    ASSERT_TRUE(assess.ok()) << assess.error().text();
    EXPECT_EQ(assess->items, (std::vector<facts::DocAssessItem>{{0, "", ""}, {2, "важно", "n"}}));
    auto duties = facts::read_doc_duties_answer(R"({"our_side":"Покупатель","duties":[{"kind":"deadline","title":"t"}]})");
    ASSERT_TRUE(duties.ok()) << duties.error().text();
    EXPECT_EQ(duties->duties, (std::vector<facts::DocDuty>{{"deadline", "t", "", "", ""}}));

    // These rows hold the error already produced, not the input. The path in it runs from the
    // inside out: a bad value names `i` and then `items`, while a missing `i` names only `items`
    // and is noticed at the item's closing brace, column 23.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {failure(facts::read_doc_assess(R"({"items":[{"level":"x"}]})")), "missing field `i` at `items` at line 1 column 23"},
        {failure(facts::read_doc_assess(R"({"items":[{"i":-1}]})")),
         "invalid value: integer `-1`, expected u64 at `i` at `items` at line 1 column 17"},
        {failure(facts::read_doc_duties_answer(R"({"duties":[{"kind":"deadline"}]})")),
         "missing field `title` at `duties` at line 1 column 30"},
        {failure(facts::read_doc_duties_answer(R"({"duties":[["promise_mine"]]})")),
         "invalid length 1, expected struct DocDuty with 5 elements at `duties` at line 1 column 27"},
        // Read as a list alone, the item's own error stands as it is.
        {failure(facts::read_doc_duties(nlohmann::json::parse(R"([["promise_mine"]])"))),
         "invalid length 1, expected struct DocDuty with 5 elements"},
        {failure(facts::read_doc_assess_items(nlohmann::json::parse(R"([{"level":"x"}])"))), "missing field `i`"},
        {failure(facts::read_doc_duties_answer(R"({"duties":[],"duties":[]})")), "duplicate field `duties`"},
    };
    for (const auto& [got, want] : refused) EXPECT_TRUE(got.starts_with(want)) << got;
}

TEST(StructuredAnswers, LenientValueText) {
    const auto v = nlohmann::json::parse(R"({"n":42,"f":1.5,"s":"  текст ","z":null,"a":[1],"b":true})");
    EXPECT_EQ(json::json_value_text(&v["n"]), "42");
    EXPECT_EQ(json::json_value_text(&v["f"]), "1.5");
    EXPECT_EQ(json::json_value_text(&v["s"]), "текст");
    // Null, arrays and booleans have no value text, so they give the same empty result as a null
    // pointer.
    for (const char* key : {"z", "a", "b"}) EXPECT_EQ(json::json_value_text(&v[key]), "") << key;
    EXPECT_EQ(json::json_value_text(nullptr), "");
}

TEST(StructuredAnswers, WriterTask) {
    EXPECT_EQ(writer::decode_writer_task("plan").value(), writer::WriterTask::Plan);
    // Besides the bare name, a task may be an object with that name as its single key and null as
    // the value.
    EXPECT_EQ(writer::decode_writer_task(nlohmann::json::parse(R"({"rewrite":null})")).value(),
              writer::WriterTask::Rewrite);
    // Names are case-sensitive. An object is first checked for having exactly one key, so the
    // empty one and the one with two keys share an error.
    const std::vector<std::pair<nlohmann::json, std::string>> refused = {
        {"Plan", "unknown variant `Plan`, expected one of `summary`, `draft`, `rewrite`, `signature`, `plan`"},
        {nlohmann::json::parse(R"({"draft":true})"), "invalid type: boolean `true`, expected unit variant"},
        {nlohmann::json::object(), "invalid value: map, expected map with a single key"},
        {nlohmann::json::parse(R"({"draft":null,"plan":null})"), "invalid value: map, expected map with a single key"},
        {1, "invalid type: integer `1`, expected string or map"},
    };
    for (const auto& [value, error] : refused) EXPECT_EQ(failure(writer::decode_writer_task(value)), error) << value;
}

}  // namespace
}  // namespace vrk::test
