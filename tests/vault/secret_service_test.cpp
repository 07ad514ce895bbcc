// The vault on a real Secret Service: a gnome-keyring of the program's own on
// a private session bus (the user's keyring is never touched). Each test keeps
// its entries under a service name of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <thread>
#include <variant>

#include "app/secrets/vault.hpp"
#include "platform/credential_store/secret_service_store.hpp"
#include "tests/support/secret_service.hpp"

namespace vrk::secrets {
namespace {

using platform::CredentialDeleted;
using platform::CredentialFailure;
using platform::CredentialMissing;
using platform::SecretServiceStore;

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        if (!test::PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
    }

    std::shared_ptr<SecretServiceStore> store() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::make_shared<SecretServiceStore>(std::string("ru.ostrel.vorna-mail.test.") + test->name());
    }
};

TEST_F(SecretServiceTest, EntriesAndTheVaultRoundTrip) {
    auto entries = store();
    EXPECT_TRUE(std::holds_alternative<CredentialMissing>(entries->read("absent")));
    EXPECT_TRUE(std::holds_alternative<CredentialMissing>(entries->remove("absent")));

    // One item holds a text of any length: the vault is never cut here.
    const std::string long_text = "{\"пароль\":\"" + std::string(5000, 'x') + "\\\"\"}";
    ASSERT_FALSE(entries->write("entry", long_text));
    auto read = entries->read("entry");
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), long_text);
    EXPECT_TRUE(std::holds_alternative<CredentialDeleted>(entries->remove("entry")));
    EXPECT_TRUE(std::holds_alternative<CredentialMissing>(entries->read("entry")));

    Vault vault(entries);
    ASSERT_TRUE(vault_put_string(vault, "yandex_speech", std::string(3000, 'k')).ok());
    ASSERT_TRUE(vault_put_string(vault, "caldav:gmail:a@b.ru", "Pa55").ok());
    EXPECT_TRUE(std::holds_alternative<CredentialMissing>(entries->read("vault.1")));
    ASSERT_TRUE(vault.remove("caldav:gmail:a@b.ru").ok());

    Vault next_run(store());
    auto key = vault_get_string(next_run, "yandex_speech");
    ASSERT_TRUE(key.ok()) << key.error().text();
    EXPECT_EQ(*key, std::string(3000, 'k'));
    auto removed = vault_get_string(next_run, "caldav:gmail:a@b.ru");
    ASSERT_TRUE(removed.ok()) << removed.error().text();
    EXPECT_FALSE(*removed);
}

TEST_F(SecretServiceTest, TwoThreadsWritingDifferentKeysBothPersist) {
    Vault vault(store());
    auto write_keys = [&](const std::string& prefix) {
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(vault.put_text(prefix + std::to_string(i), "\"" + prefix + "\"").ok());
    };
    std::thread first(write_keys, "account:first:");
    std::thread second(write_keys, "account:second:");
    first.join();
    second.join();

    Vault next_run(store());
    for (const char* prefix : {"account:first:", "account:second:"})
        for (int i = 0; i < 5; ++i) {
            auto text = next_run.get_text(prefix + std::to_string(i));
            ASSERT_TRUE(text.ok()) << text.error().text();
            EXPECT_EQ(text->value_or("(нет)"), "\"" + std::string(prefix) + "\"");
        }
}

// What a process without any reachable Secret Service sees; empty when all is as it should be.
std::string problems_without_a_service() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vrk-test-bus", 1);
    std::string problems;
    SecretServiceStore entries("ru.ostrel.vorna-mail.test.missing");
    auto read = entries.read("vault");
    const auto* failure = std::get_if<CredentialFailure>(&read);
    if (!failure || !failure->message.starts_with("служба секретов (Secret Service) недоступна"))
        problems += "чтение не сообщило о недоступной службе; ";
    if (!entries.write("vault", "{}")) problems += "запись удалась; ";
    Vault vault(std::make_shared<SecretServiceStore>("ru.ostrel.vorna-mail.test.missing"));
    auto got = vault.get_text("k");
    if (got.ok() || !got.error().text().starts_with("авторизация: служба секретов (Secret Service) недоступна"))
        problems += "хранилище секретов не сообщило о недоступной службе; ";
    return problems;
}

// Without a Secret Service every call fails with a clear text and nothing falls
// back to a file. Run in a process of its own: this one may be bound to the
// private keyring's bus already.
TEST(SecretServiceMissing, EveryCallFailsInRussian) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problems = problems_without_a_service();
            std::cerr << problems;
            std::exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vrk::secrets
