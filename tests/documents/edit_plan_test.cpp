// The JSON form of an edit plan: both spellings of the insert and remove lists,
// defaults for absent texts, "at" written only when known, and a key given
// twice refused.
#include "core/documents/edit_plan.hpp"

#include <gtest/gtest.h>

namespace vrk::documents {
namespace {

TEST(EditPlanJson, ReadsBothSpellingsAndDefaults) {
    // Absent texts become empty, and a position that is null or absent means unknown. Keys the
    // plan does not have, such as "note", are passed over.
    const std::vector<std::pair<std::string, EditPlan>> cases = {
        {"{}", {}},
        {R"({"edits":[{"p":2,"find":"a","replace":"b","why":"w","at":null}],"inserts":[{"after":0,"text":"t"}],
             "removes":[{"p":3}],"note":"ignored"})",
         {{{2, "a", "b", "w", std::nullopt}}, {{0, "t", ""}}, {{3, ""}}}},
        {R"({"edits":[{"p":1,"at":4}],"insert":[{"after":1,"text":"x","why":"y"}],"remove":[{"p":1,"why":"z"}]})",
         {{{1, "", "", "", 4}}, {{1, "x", "y"}}, {{1, "z"}}}},
    };
    for (const auto& [text, plan] : cases) {
        auto read = read_edit_plan(text);
        // The message is built only when the check fails, so the error is not asked for on a good
        // plan.
        ASSERT_TRUE(read.ok()) << text << ": " << read.error().text();
        EXPECT_EQ(*read, plan) << text;
    }
}

TEST(EditPlanJson, RefusesRepeatedKeysAndMissingFields) {
    // The two spellings of a list count as one key, so giving both is a repeat even when both are
    // empty. The paragraph number and the text of an insertion have no default, and a number below
    // 0 is refused.
    for (const std::string text : {
             R"({"insert":[],"inserts":[]})",
             R"({"remove":[],"removes":[]})",
             R"({"edits":[],"edits":[]})",
             R"({"edits":[{"find":"a"}]})",
             R"({"insert":[{"after":1}]})",
             R"({"remove":[{"p":-1}]})",
         }) {
        EXPECT_FALSE(read_edit_plan(text).ok()) << text;
    }
}

TEST(EditPlanJson, WritesKeysInOrderAndAtOnlyWhenKnown) {
    // The second edit has position 0, which is a known value and must be written; only a missing
    // one is left out.
    const EditPlan plan{
        {{1, "a", "b", "", std::nullopt}, {2, "c", "", "w", 0}}, {{0, "t", ""}}, {{5, "r"}}};
    const std::string text = edit_plan_json(plan);
    EXPECT_EQ(
        text,
        R"({"edits":[{"p":1,"find":"a","replace":"b","why":""},{"p":2,"find":"c","replace":"","why":"w","at":0}],)"
        R"("insert":[{"after":0,"text":"t","why":""}],"remove":[{"p":5,"why":"r"}]})");
    // Reading the text back must give the same plan, which ties the writer's spelling of the keys
    // to the reader.
    EXPECT_EQ(*read_edit_plan(text), plan);
}

}  // namespace
}  // namespace vrk::documents
