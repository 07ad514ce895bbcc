// Secrets masked in text that leaves the process: the key word and separator
// stay, the value becomes "•••", short values stay.
#include <gtest/gtest.h>

#include "app/shell/secret_mask.hpp"

using namespace vrk;

TEST(SecretMask, KeyWordsKeepTheirSeparatorAndLoseTheValue) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const std::vector<Case> cases = {
        {R"({"access_token": "abcdefgh"})", R"({"access_token": "•••"})"},
        {"пароль: qwerty", "пароль: •••"},
        {"ПАРОЛЬ=qwerty1", "ПАРОЛЬ=•••"},
        {"token=abc", "token=abc"},
        {"password=hunter22&next=1", "password=•••"},
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: •••"},
        {"mytoken 123456; secret=short", "mytoken •••; secret=short"},
        {"api-key=123456,api_hash=abcdef", "api-key=•••,api_hash=•••"},
        {"обычный текст без секретов", "обычный текст без секретов"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::mask_secrets(c.text), c.masked) << c.text;
}
