// Secrets that do not follow a key word are masked too: the password in a URL,
// signed tokens wherever they stand, private key blocks, and "auth_key".
#include <gtest/gtest.h>

#include "app/shell/secret_mask.hpp"

using namespace vrk;

TEST(SecretMask, CredentialsInUrlsTokensAndKeyBlocks) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const std::vector<Case> cases = {
        {"auth_key=0a1b2c3d4e5f", "auth_key=•••"},
        {R"({"authKey": "deadbeefcafe"})", R"({"authKey": "•••"})"},
        {"imaps://ivan:Pa55w0rd!@mail.example.ru:993/INBOX", "imaps://ivan:•••@mail.example.ru:993/INBOX"},
        {"прокси socks5://u:p@10.0.0.1:1080 недоступен", "прокси socks5://u:•••@10.0.0.1:1080 недоступен"},
        {"https://mail.example.ru/a@b и user@example.ru", "https://mail.example.ru/a@b и user@example.ru"},
        {"ответ eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl, дальше",
         "ответ •••, дальше"},
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: •••"},
        {"ключ:\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nkqhkiG9w0BAQEF\n-----END PRIVATE KEY-----\nготово",
         "ключ:\n-----BEGIN PRIVATE KEY-----•••-----END PRIVATE KEY-----\nготово"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE=\n(журнал обрезан)",
         "-----BEGIN OPENSSH PRIVATE KEY-----•••"},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
         "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::mask_secrets(c.text), c.masked) << c.text;
}
