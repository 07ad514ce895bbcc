// The user as prompts present him, and the tests that find him in a text.
#include "core/writer/identity.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_sources.hpp"
#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

TEST(PromptBlock, EveryLineForAFullIdentity) {
    EXPECT_EQ(prompt_block(test::petrov()), test::read_file(test::test_sources() / "writer" / "golden" / "prompt_block.txt"));
}

TEST(PromptBlock, EmptyIdentityGivesHeadingAndClosingLineOnly) {
    UserIdentity blank;
    blank.names = {"   "};
    blank.signature = " \n ";
    EXPECT_EQ(prompt_block(blank),
              "О пользователе — владельце почты (от его имени ты работаешь):\n"
              "- Все остальные люди в переписке — другие люди, не пользователь.\n");
}

TEST(NameWords, ShortFormsInTableOrderWithoutRepeats) {
    EXPECT_EQ(name_words(test::petrov()), (std::vector<std::string>{"Саша", "Саш"}));
    UserIdentity id;
    id.names = {"Петрова Мария", "АЛЕКСЕЙ", "Иванов"};
    EXPECT_EQ(name_words(id), (std::vector<std::string>{"Маша", "Лёша", "Леша", "Алёша"}));
    id.names = {"Маша", "Александрович"};  // only whole given names count
    EXPECT_TRUE(name_words(id).empty());
}

TEST(IsMentionedIn, AddressesNamesAndSurnames) {
    UserIdentity kim = test::petrov();
    kim.names.push_back("Анна Ким");
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},
        {" \n\t", false},
        {"Пишите на A.PETROV@FIRMA.RU", true},
        {"Передайте Александру Петрову", true},  // the surname inside its declined form
        {"Александр Петров, добрый день", true},
        {"Петров обещал", true},  // a surname of six characters alone
        {"Ким обещала", false},   // a three-letter surname only with the name
        {"анна ким обещала", true},
        {"Сидоров", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_mentioned_in(kim, text), expected) << text;
}

TEST(NameInText, OrganisationWordsOfTheSignature) {
    const UserIdentity id = test::petrov();
    const std::pair<std::string_view, bool> cases[] = {
        {"наша компания", false},            // generic words never match
        {"ООО «Ромашка» подтверждает", true},
        {"отделом продаж", true},           // from the about text
        {"ООО Лилия", false},               // "ооо" is shorter than five characters
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(name_in_text(id, text), expected) << text;
    UserIdentity silent = id;
    silent.signature.clear();
    silent.about = "  ";
    EXPECT_FALSE(name_in_text(silent, "Ромашка"));
}

TEST(EqualsAnyIgnoreCase, SenderAddressAgainstTheUsers) {
    const UserIdentity id = test::petrov();
    EXPECT_TRUE(equals_any_ignore_case(id.addrs, "  A.Petrov@Firma.RU \n"));
    EXPECT_FALSE(equals_any_ignore_case(id.addrs, "a.petrov@firma.ru.evil"));
    EXPECT_FALSE(equals_any_ignore_case(id.addrs, ""));
}

}  // namespace
}  // namespace vrk::writer
