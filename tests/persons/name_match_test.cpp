#include <gtest/gtest.h>

#include "core/persons/name_match.hpp"

namespace vrk::test {
namespace {

TEST(NameMatch, Scores) {
    const std::vector<std::string> forest = {"синий", "лес"};
    const std::string key = persons::person_display_name("Синий Лес");
    struct Case {
        std::vector<std::string> tokens;
        std::string key;
        std::string name;
        persons::NameMatch want;
    };
    const std::vector<Case> cases = {
        {forest, key, "Лес Синий", {23, true}},
        {forest, "", "Лес Синий", {13, true}},
        {forest, key, "Синий Лесник", {12, true}},  // 4 + 3 + 5: not the same key
        {{}, "", "Лес", {0, false}},
        {forest, key, "—", {0, false}},
        {{"сем"}, "", "Семёнов", {8, true}},
        {{"семёнов"}, "", "Семенов", {0, false}},  // tokens come folded
        {{"семенов"}, "", "Семёнов Пётр", {9, true}},
        {{"иванович"}, "", "Иванов", {7, true}},  // 2 for the first four characters, 5 for all matched
        {{"абв"}, "", "Иванов", {0, false}},
        {{"ив"}, "", "ив ивлев", {9, true}},  // the best word counts once
        {{"ив", "ивл"}, "", "ивлев", {11, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(persons::name_match_score(c.tokens, c.key, c.name), c.want) << c.name;
}

}  // namespace
}  // namespace vrk::test
