/*
 * Checks the comparisons that decide whether two short texts speak of the same thing. Texts are
 * reduced either to a key of lower-case letters and digits or to a set of word beginnings, and the
 * pairwise tests judge how far these agree or whether names differ.
 */
#include "core/text/similarity.hpp"

#include <gtest/gtest.h>

namespace vrk::text {
namespace {

TEST(Similarity, KeysAndStems) {
    EXPECT_EQ(alnum_key("Встреча, 12:00!"), "встреча1200");
    // Keys stop at 80 characters, so texts that differ only after that share one key.
    EXPECT_EQ(alnum_key(std::string(80, 'a') + "b"), std::string(80, 'a'));
    EXPECT_EQ(alnum_key("ΟΔΟΣ x²½"), "οδος" "x²½");  // final sigma; superscripts and fractions count
    // Words are cut to their first five letters, which lets different endings meet, and the
    // two-letter «до» is dropped.
    EXPECT_EQ(word_set("Согласовать договор поставки до пятницы"),
              (std::set<std::string>{"согла", "догов", "поста", "пятни"}));
    EXPECT_EQ(word_set("ДОГОВОР 2024 12 счёт"), (std::set<std::string>{"догов", "2024", "счёт"}));
}

TEST(Similarity, TwoTextTestsInBothOrders) {
    enum Test { SameKey, WordOverlap, NearSame, NamesDiffer };
    struct Case {
        Test test;
        const char* a;
        const char* b;
        bool expected;
    };
    // The cases keep only pointers into these strings, so both must outlive the table.
    const std::string long_x1 = std::string(80, 'x') + "1";
    const std::string long_x2 = std::string(80, 'x') + "2";
    // Two empty keys don't count as equal. word_overlap measures against the smaller set, so one
    // shared word of one is enough; near_same_words also refuses that pair, where the larger set
    // has three. Four shared of five pass as near the same, three don't.
    const Case cases[] = {
        {SameKey, "Встреча, 12:00!", "встреча 1200", true},
        {SameKey, "?!...", "—«»", false},
        {SameKey, "", "", false},
        {SameKey, long_x1.c_str(), long_x2.c_str(), true},
        {WordOverlap, "Договор", "Подписать договор поставки", true},
        {NearSame, "Договор", "Подписать договор поставки", false},
        {WordOverlap, "", "Договор", false},
        {WordOverlap, "до 12 в 3", "до 12 в 3", false},
        {WordOverlap, "счёт клиенту", "счет клиенту", false},  // 1 of 2: no folding of ё
        {WordOverlap, "альфа бета гамма дельта эпсилон", "альфа бета гамма", true},   // 3 of 3
        {WordOverlap, "альфа бета гамма дельта эпсилон", "альфа бета гамма зета эта", true},  // 3 of 5
        {NearSame, "альфа бета гамма дельта эпсилон", "альфа бета гамма дельта омега", true},  // 4 of 5
        {NearSame, "альфа бета гамма дельта эпсилон", "альфа бета гамма омега сигма", false},
        {NamesDiffer, "Звонок Ромашке", "Звонок Васильку", true},
        {NamesDiffer, "Звонок", "Звонок Васильку", false},
        {NamesDiffer, "Ромашка прислала счёт", "«Ромашка» прислала счёт", false},
        {NamesDiffer, "Ромашка и Василёк", "василёк, Ромашка и Василёк", true},
        {NamesDiffer, "Встреча по договору ООО Ромашка и ООО Василёк", "Встреча: ООО Ромашка, Василёк", false},
    };
    for (const auto& c : cases) {
        // Each pair runs in both orders, as an answer must not depend on which text comes first.
        for (bool swapped : {false, true}) {
            const std::string_view a = swapped ? c.b : c.a;
            const std::string_view b = swapped ? c.a : c.b;
            bool answer = false;
            switch (c.test) {
                case SameKey: answer = same_key(a, b); break;
                case WordOverlap: answer = word_overlap(a, b); break;
                case NearSame: answer = near_same_words(a, b); break;
                case NamesDiffer: answer = names_differ(a, b); break;
            }
            EXPECT_EQ(answer, c.expected) << c.test << ": " << a << " | " << b;
        }
    }
}

}  // namespace
}  // namespace vrk::text
