/*
 * Checks how a person's name is scored against query words, how given names are found in an
 * address field, and two small helpers for addresses and proposal states. No store is needed:
 * literal values go into free functions and the results are compared.
 */
#include <gtest/gtest.h>

#include "core/mail/angle_address.hpp"
#include "core/persons/name_match.hpp"
#include "core/proposals/proposal_decisions.hpp"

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
    // A whole word adds 4, the start of a longer word 3, all query words matched 5 and an equal
    // key 10. So "Лес Синий" gets 4 + 4 + 5 + 10 = 23 although its words are swapped.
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

TEST(NameMatch, UserNamesInAddressFields) {
    EXPECT_TRUE(persons::names_match_closure({"", "Иван Петров"}, "ИВАН ПЕТРОВ <ivan@corp.ru>, Анна"));
    EXPECT_FALSE(persons::names_match_closure({"", ""}, "кто угодно"));
    EXPECT_FALSE(persons::names_match_closure({}, "кто угодно"));
}

TEST(AddressHelpers, AngleBracketsAndDecisions) {
    // Blanks are trimmed outside the brackets only.
    EXPECT_EQ(mail::strip_angle_part("  <<ivan@corp.ru>> "), "ivan@corp.ru");
    EXPECT_EQ(mail::strip_angle_part("< ivan@corp.ru >"), " ivan@corp.ru ");
    EXPECT_EQ(mail::strip_angle_part("<><>"), "");
    EXPECT_TRUE(proposals::becomes_decided("open", "accepted"));
    // Going from one decided state to another is no new decision, nor is reopening.
    EXPECT_FALSE(proposals::becomes_decided("declined", "accepted"));
    EXPECT_FALSE(proposals::becomes_decided("accepted", "open"));
}

}  // namespace
}  // namespace vrk::test
