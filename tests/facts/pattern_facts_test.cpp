// The facts a thread states outright, found by the fixed patterns: which kind
// each match becomes, how repeats across letters merge, the snippet around a
// match, and the order of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/facts/pattern_facts.hpp"

using vrk::facts::PatternFact;
using vrk::facts::extract_facts;

namespace {

std::vector<PatternFact> facts_of(std::vector<std::string> texts) { return extract_facts(texts); }

// Kind and value of each fact, for the cases where only they matter.
std::vector<std::pair<std::string, std::string>> kinds_and_values(const std::vector<PatternFact>& facts) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : facts) out.emplace_back(f.kind, f.value);
    return out;
}

TEST(PatternFacts, EachMatchBecomesItsKind) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* text;
        Pairs facts;
    } cases[] = {
        {"Оплатить 150 000 руб. до 15.03.2025", {{"срок", "15.03.2025"}, {"сумма", "150 000 руб."}}},
        // The deadline words need no boundary in front: «рынок» ends in «к».
        {"рынок 12.05.2025", {{"срок", "12.05.2025"}}},
        {"12.05.2025 начало", {{"дата", "12.05.2025"}}},
        {"письмо от 12.05.2025", {{"дата", "12.05.2025"}}},
        {"Встреча 3 Марта 2026 г. в офисе", {{"дата", "3 Марта 2026 г."}}},
        {"Сдать не позднее 1 апреля", {{"срок", "1 апреля"}}},
        // The phone inside an amount is no phone; alone it is one.
        {"8 900 123 45 67 руб.", {{"сумма", "8 900 123 45 67 руб."}}},
        {"звоните 8 900 123 45 67", {{"телефон", "8 900 123 45 67"}}},
        {"+7 (495) 123-45-67", {{"телефон", "+7 (495) 123-45-67"}}},
        // Eleven digits inside a longer number are no phone.
        {"счёт 40702810200000000001", {}},
        {"код 189001234567", {}},
        // Arabic-Indic digits match the amount pattern but make no amount.
        {"\u0661\u0662\u0663 руб", {}},
        {"скидка 5 % и ещё 5%", {{"процент", "5 %"}}},
        {"$ 100, 2,5 млн руб. и 300 EUR", {{"сумма", "2,5 млн руб."}, {"сумма", "300 EUR"}}},
        {"без цифр", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds_and_values(facts_of({c.text})), c.facts) << c.text;
}

TEST(PatternFacts, RepeatsMergeIntoTheFirstOccurrence) {
    const auto facts = facts_of({"Итого 150 000 руб. к оплате, ещё раз: 150 000 рублей.", "Звонок", "Сумма 150000 ₽."});
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].value, "150 000 руб.");
    EXPECT_EQ(facts[0].letters, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(facts[0].context, "…Итого 150 000 руб. к оплате, ещё раз: 150 000 рублей.…");

    // Numbers count every text given, empty ones too.
    const auto later = facts_of({"", "", "тел. 8 900 123 45 67", "", "8-900-123-45-67"});
    ASSERT_EQ(later.size(), 2u) << "the dashes make another value";
    EXPECT_EQ(later[0].letters, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(vrk::facts::normalise_fact_value("150 000\u00a0Руб."), "150000₽");
    EXPECT_EQ(vrk::facts::normalise_fact_value("1 тыс. р."), "1тыс.₽");
}

TEST(PatternFacts, SnippetsAreSixtyCharactersAroundOnOneLine) {
    const std::string before(70, 'a');
    const std::string after(70, 'b');
    const auto facts = facts_of({before + " 5%\n\n\t" + after, "10% в начале\nстроки"});
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0].context, "…" + std::string(59, 'a') + " 5% " + std::string(57, 'b') + "…");
    EXPECT_EQ(facts[1].context, "…10% в начале строки…");
}

TEST(PatternFacts, RequisitesComeAfterAmountsAndBeforePercentages) {
    const auto facts = facts_of({"Телефон 8 900 123 45 67, скидка 3%, дата 01.02.2030",
                                 "ИНН 7707083893, р/с 40702810200000000001 в ПАО Сбербанк, БИК 044525225, 10 000 ₽"});
    std::vector<std::string> kinds;
    for (const auto& f : facts) kinds.push_back(f.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"сумма", "счёт", "ИНН", "процент", "дата", "телефон"}));
    EXPECT_EQ(facts[1].value, "40702810200000000001 · БИК 044525225");
    EXPECT_EQ(facts[1].context, "");
    EXPECT_EQ(facts[2].value, "7707083893");
    EXPECT_EQ(facts[2].letters, (std::vector<std::int64_t>{2}));
}

}  // namespace
