// The vault over a store with the Windows credential manager's limits: the
// stored form, the 1,000-character pieces, what a failed or unreadable write
// leaves behind, and the move of older separate entries into the vault.
#include <gtest/gtest.h>

#include <memory>

#include "app/secrets/vault.hpp"
#include "core/text/unicode.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::secrets {
namespace {

using platform::MemoryCredentialStore;
using Entries = std::map<std::string, std::string>;

struct VaultTest : ::testing::Test {
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    Vault vault{store};

    // What a later run of the application reads from the same store.
    std::unique_ptr<Vault> next_run() { return std::make_unique<Vault>(store); }
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::vector<std::size_t> piece_lengths(const Entries& entries) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0;; ++i) {
        auto it = entries.find(chunk_entry_name("vault", i));
        if (it == entries.end()) return lengths;
        lengths.push_back(text::char_count(it->second));
    }
}

TEST_F(VaultTest, TextValueOnAnEmptyVaultIsItsLiteralWrittenAsAString) {
    ASSERT_TRUE(vault_put_string(vault, "yandex_speech", "abc").ok());
    EXPECT_EQ(store->entries(), (Entries{{"vault", R"({"yandex_speech":"\"abc\""})"}}));
    auto back = vault_get_string(*next_run(), "yandex_speech");
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, "abc");
}

TEST_F(VaultTest, PiecesHoldAThousandCharactersEach) {
    // The vault text is {"k":"<value>"}: eight characters around the value,
    // twelve when the value is a quoted text.
    const std::string emoji = "\U0001F600";
    struct Case {
        const char* what;
        std::string value;
        std::vector<std::size_t> pieces;
    };
    const std::vector<Case> cases = {
        {"exactly 1,000 characters", repeat("1", 992), {1000}},
        {"1,001 characters", repeat("1", 993), {1000, 1}},
        {"characters beyond the BMP count once", "\"" + repeat(emoji, 250) + repeat("a", 739) + "\"", {1000, 1}},
        {"2,500 characters", repeat("1", 2492), {1000, 1000, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_shared<MemoryCredentialStore>();
        Vault v(fresh);
        ASSERT_TRUE(v.put_text("k", c.value).ok());
        EXPECT_EQ(piece_lengths(fresh->entries()), c.pieces);
        auto back = Vault(fresh).get_text("k");
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->value_or(""), c.value);
    }
}

TEST_F(VaultTest, ShrinkingRemovesThePiecesOfTheLongerText) {
    ASSERT_TRUE(vault.put_text("k", repeat("1", 2492)).ok());
    ASSERT_EQ(piece_lengths(store->entries()).size(), 3u);
    ASSERT_TRUE(vault.put_text("k", "1").ok());
    EXPECT_EQ(store->entries(), (Entries{{"vault", R"({"k":"1"})"}}));
}

TEST_F(VaultTest, UnreadableVaultIsKeptAsideNotOverwritten) {
    // What a crash between two pieces can leave: the head of one text and the
    // tail of another, 1,500 characters in all, holding a password.
    const std::string head = R"({"account:gmail:a@b.ru":"{\"kind\":\"app_password\",\"password\":\"Pa55-secret\"}","k":")" +
                             repeat("1", 1000);
    const std::string raw = head.substr(0, 1000) + repeat("2", 499) + "\"";
    ASSERT_FALSE(store->write("vault", raw.substr(0, 1000)));
    ASSERT_FALSE(store->write("vault.1", raw.substr(1000)));

    test::LogCapture log("vault");
    Vault first_run(store);
    auto missing = vault_get_string(first_run, "yandex_speech");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(*missing);

    auto refused = vault_put_string(first_run, "yandex_speech", "abc");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().text().starts_with("авторизация: хранилище секретов было повреждено"))
        << refused.error().text();
    auto entries = store->entries();
    EXPECT_EQ(entries["vault"] + entries["vault.1"], raw);
    EXPECT_EQ(entries["vault.bad"] + entries["vault.bad.1"], raw);

    // Kept aside, the vault may be written again; the old text stays where it is.
    ASSERT_TRUE(vault_put_string(first_run, "yandex_speech", "abc").ok());
    entries = store->entries();
    EXPECT_EQ(entries["vault"], R"({"yandex_speech":"\"abc\""})");
    EXPECT_EQ(entries.count("vault.1"), 0u);
    EXPECT_EQ(entries["vault.bad"] + entries["vault.bad.1"], raw);

    // A vault that breaks again is kept beside the first, which stays whole.
    const std::string second = R"({"account:gmail:a@b.ru":"{\"password\":\"Pa55-second)";
    ASSERT_FALSE(store->write("vault", second));
    Vault second_run(store);
    auto refused_again = vault_put_string(second_run, "yandex_speech", "abc");
    ASSERT_FALSE(refused_again.ok());
    EXPECT_NE(refused_again.error().text().find("(«vault.bad-2»)"), std::string::npos) << refused_again.error().text();
    entries = store->entries();
    EXPECT_EQ(entries["vault.bad"] + entries["vault.bad.1"], raw);
    EXPECT_EQ(entries["vault.bad-2"], second);
    EXPECT_EQ(entries.count("vault.bad-2.1"), 0u);
    ASSERT_TRUE(vault_put_string(second_run, "yandex_speech", "abc").ok());
    EXPECT_EQ(store->entries().size(), 4u);  // the vault, the first kept text in two pieces, the second

    ASSERT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) {
        EXPECT_TRUE(line.starts_with("warning ")) << line;
        EXPECT_EQ(line.find("Pa55"), std::string::npos) << line;
        EXPECT_EQ(line.find("account:"), std::string::npos) << line;
    }
}

TEST_F(VaultTest, WriteFailingMidwayLeavesTheStoredVaultAsItWas) {
    const std::string emoji = "\U0001F600";
    struct Case {
        const char* what;
        std::string new_value;
        std::function<void(MemoryCredentialStore&)> fault;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a later piece is refused", repeat("3", 2492),
         [](MemoryCredentialStore& s) { s.fail_on(MemoryCredentialStore::Operation::Write, "vault.1"); },
         "авторизация: доступ запрещён"},
        {"a later piece is beyond the entry's limit", repeat("3", 1100) + "\"" + repeat(emoji, 700) + "\"", {},
         "авторизация: секрет записи «vault.1» длиннее 2560 байт"},
        {"a surplus piece cannot be deleted", "3",
         [](MemoryCredentialStore& s) { s.fail_on(MemoryCredentialStore::Operation::Remove, "vault.2"); },
         "авторизация: доступ запрещён"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_shared<MemoryCredentialStore>();
        Vault v(fresh);
        ASSERT_TRUE(v.put_text("a", "\"Pa55\"").ok());
        ASSERT_TRUE(v.put_text("k", repeat("1", 2480)).ok());
        const auto before = fresh->entries();
        if (c.fault) c.fault(*fresh);

        auto failed = v.put_text("k", c.new_value);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().text(), c.error);
        EXPECT_EQ(fresh->entries(), before);
        // This run still sees the new value; the next run the old one, intact.
        EXPECT_EQ(v.get_text("k")->value_or(""), c.new_value);
        Vault next(fresh);
        EXPECT_EQ(next.get_text("a")->value_or(""), "\"Pa55\"");
        EXPECT_EQ(next.get_text("k")->value_or(""), repeat("1", 2480));
    }
}

TEST_F(VaultTest, OlderSeparateEntryMovesIntoTheVaultOnFirstRead) {
    ASSERT_FALSE(store->write("carddav:gmail:a@b.ru", "\"old\""));
    auto first = vault_get_string(vault, "carddav:gmail:a@b.ru");
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(*first, "old");
    EXPECT_EQ(store->entries(), (Entries{{"vault", R"({"carddav:gmail:a@b.ru":"\"old\""})"}}));

    const auto reads = store->counts().reads;
    EXPECT_EQ(*vault_get_string(vault, "carddav:gmail:a@b.ru"), "old");
    EXPECT_EQ(store->counts().reads, reads);
}

TEST_F(VaultTest, FailuresOfTheStoreAreAuthorisationErrors) {
    // A failed first load is tried again by the next operation.
    store->fail_on(MemoryCredentialStore::Operation::Read, "vault", "нет сеанса входа");
    auto failed = vault.get_text("k");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "авторизация: нет сеанса входа");
    store->stop_failing();
    ASSERT_TRUE(vault.put_text("k", "1").ok());

    // A failed write keeps the value for this run.
    store->fail_on(MemoryCredentialStore::Operation::Write, "vault");
    EXPECT_FALSE(vault.put_text("k", "2").ok());
    EXPECT_EQ(vault.get_text("k")->value_or(""), "2");
    EXPECT_EQ(next_run()->get_text("k")->value_or(""), "1");

    // A key too long for an entry name lives in the vault, but looking for its
    // older entry fails.
    auto long_key = vault.get_text(repeat("x", 600));
    ASSERT_FALSE(long_key.ok());
    EXPECT_TRUE(long_key.error().text().starts_with("авторизация: имя записи длиннее 513 байт"));
}

TEST_F(VaultTest, RemovingAnAbsentKeyWritesNothing) {
    ASSERT_TRUE(vault.put_text("k", "1").ok());
    const auto writes = store->counts().writes;
    ASSERT_TRUE(vault.remove("absent").ok());
    EXPECT_EQ(store->counts().writes, writes);
    ASSERT_TRUE(vault.remove("k").ok());
    EXPECT_EQ(store->entries(), (Entries{{"vault", "{}"}}));
}

TEST_F(VaultTest, ValueOfAnotherTypeIsRefusedAndKept) {
    ASSERT_TRUE(vault.put_text("yandex_speech", R"({"key":1})").ok());
    auto refused = vault_get_string(vault, "yandex_speech");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "json: invalid type: map, expected a string");
    EXPECT_EQ(next_run()->get_text("yandex_speech")->value_or(""), R"({"key":1})");
}

}  // namespace
}  // namespace vrk::secrets
