// Finding a fragment a model quoted in a paragraph: exactly first, then with
// case, white space, quotation marks, dashes and ё evened out; the range is
// always in characters of the unchanged paragraph text.
#include "core/documents/fragment_match.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrk::documents {
namespace {

TEST(LocateFragment, TolerantRules) {
    struct Case {
        std::string name;
        std::string text;
        std::string fragment;
        std::optional<FragmentRange> range;
    };
    const std::vector<Case> cases = {
        {"empty fragment at the end", "Привет", "", FragmentRange{6, 6}},
        {"exact, first of two", "да и да", "да", FragmentRange{0, 2}},
        {"exact counts characters, not bytes", "Срок — 10 дней", "10", FragmentRange{7, 9}},
        {"folded, first of two", "Ёж и ёж", "еж", FragmentRange{0, 2}},
        {"guillemets and case", "Сказал \"договор подписан\" вчера", "«Договор подписан»",
         FragmentRange{7, 25}},
        {"white space run covered whole", "один\t  два", "один два", FragmentRange{0, 10}},
        {"no-break space and line feed", "a\u00a0b\nc", "a b c", FragmentRange{0, 5}},
        {"ё written as е", "Всё готово", "все готово", FragmentRange{0, 10}},
        {"hyphen for en dash", "2020–2021", "2020-2021", FragmentRange{0, 9}},
        {"hyphen for em dash", "да—нет", "да-нет", FragmentRange{0, 6}},
        {"no hyphen for figure dash", "2020\u20122021", "2020-2021", std::nullopt},
        {"spaces around a quote dropped", "Итого: сто", "  итого: СТО ", FragmentRange{0, 10}},
        {"white space only, not exact", "a b", "\t\t", std::nullopt},
        {"longer than the paragraph", "ab", "abc", std::nullopt},
        {"not there", "Договор", "счёт", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(locate_fragment(c.text, c.fragment), c.range) << c.name;
}

}  // namespace
}  // namespace vrk::documents
