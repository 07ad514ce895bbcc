// Mail credentials: the two variants, their stored form and their key.
#include <gtest/gtest.h>

#include "app/secrets/credentials.hpp"
#include "platform/credential_store/memory_store.hpp"

namespace vrk::secrets {
namespace {

// Checks how mail credentials are named, written and read back, and how they replace each other in
// a vault. The JSON text carries a kind field that decides which of the two variants the remaining
// fields belong to. The vault keeps that text as a string under an account key, so the stored form
// is JSON inside JSON.
TEST(Credentials, KeyIsTheTrimmedLowerCaseAccountIdentifier) {
    // Trimming also removes the no-break space at the end, which is not an ASCII space. The next
    // line shows that lower-casing covers Cyrillic letters too.
    EXPECT_EQ(credentials_key(mail::MailProvider::Gmail, "  Ivan.Petrov@GMAIL.com\u00A0"), "gmail:ivan.petrov@gmail.com");
    EXPECT_EQ(credentials_key(mail::MailProvider::Mailru, "ОЛЕГ@Почта.рф"), "mailru:олег@почта.рф");
}

TEST(Credentials, WrittenFormsAreFixed) {
    EXPECT_EQ(credentials_json(AppPassword{"p\"w"}), R"({"kind":"app_password","password":"p\"w"})");
    // A missing refresh token is written as null, not left out, and a negative expiry keeps its
    // sign.
    EXPECT_EQ(credentials_json(Tokens{"at", std::nullopt, -5}),
              R"({"kind":"o_auth","accessToken":"at","refreshToken":null,"expiresAt":-5})");
    EXPECT_EQ(credentials_json(Tokens{"at", "rt", 1700000000}),
              R"({"kind":"o_auth","accessToken":"at","refreshToken":"rt","expiresAt":1700000000})");
}

TEST(Credentials, Reading) {
    struct Case {
        const char* text;
        std::optional<Credentials> value;
        const char* error;  // the JSON error's text when refused
    };
    // The kind may come after the other fields, a missing refreshToken reads the same as null, and
    // an unknown field such as "later" is ignored. A missing kind, accessToken or expiresAt is
    // refused, and the error names the field.
    const std::vector<Case> cases = {
        {R"({"password":"x","kind":"app_password"})", AppPassword{"x"}, ""},
        {R"({"accessToken":"a","expiresAt":9,"kind":"o_auth"})", Tokens{"a", std::nullopt, 9}, ""},
        {R"({"kind":"o_auth","accessToken":"a","refreshToken":null,"expiresAt":9,"later":1})", Tokens{"a", std::nullopt, 9},
         ""},
        {R"({"kind":"password","password":"x"})", std::nullopt,
         "json: unknown variant `password`, expected one of `app_password`, `o_auth`"},
        {R"({"password":"x"})", std::nullopt, "json: missing field `kind`"},
        {R"({"kind":"o_auth","accessToken":"a"})", std::nullopt, "json: missing field `expiresAt`"},
        {R"({"kind":"o_auth","expiresAt":1})", std::nullopt, "json: missing field `accessToken`"},
        {R"("x")", std::nullopt, "json: invalid type: string \"x\", expected internally tagged enum Credentials"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_credentials(c.text);
        if (c.value) {
            ASSERT_TRUE(read.ok()) << read.error().text();
            EXPECT_EQ(*read, *c.value);
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().text(), c.error);
        }
    }
}

TEST(Credentials, PasswordReplacesTokensWhole) {
    auto store = std::make_shared<platform::MemoryCredentialStore>();
    Vault vault(store);
    const std::string key = "account:" + credentials_key(mail::MailProvider::Yandex, "a@ya.ru");
    ASSERT_TRUE(vault_put_credentials(vault, key, Tokens{"at", "rt", 100}).ok());
    ASSERT_TRUE(vault_put_credentials(vault, key, AppPassword{"new"}).ok());
    // No token field is left over from the first write. The inner quotes are escaped because the
    // credentials are stored as a string value.
    EXPECT_EQ(store->entries().at("vault"),
              R"({"account:yandex:a@ya.ru":"{\"kind\":\"app_password\",\"password\":\"new\"}"})");
    // Reads through a new vault on the same store, so the answer has to come from what was stored
    // and not from anything the first vault remembers.
    auto back = vault_get_credentials(*std::make_unique<Vault>(store), key);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(**back, Credentials(AppPassword{"new"}));
}

}  // namespace
}  // namespace vrk::secrets
