// Who the user is, as gathered from accounts, settings, the directory, his own
// letters and the default signature.
#include <gtest/gtest.h>

#include "core/persons/owner_emails.hpp"
#include "core/persons/user_identity.hpp"
#include "tests/reads/seeded_store.hpp"

using namespace vrk;
using persons::UserIdentity;

namespace {

using Names = std::vector<std::string>;

// Fixture whose identity() gathers the user's identity afresh from the store on each call, so a
// test can change a setting and ask again. A test that expects a failure calls
// persons::user_identity directly.
class Identity : public test::SeededStore {
protected:
    UserIdentity identity() {
        auto id = persons::user_identity(store());
        EXPECT_TRUE(id.ok()) << id.error().text();
        // A failure is recorded above, and the empty identity lets the caller's checks go on.
        return id.ok() ? *id : UserIdentity{};
    }
};

TEST(NameCandidates, TrimQuotesLengthAtAndRepeats) {
    // Spaces and quotes round a name are stripped before the other checks. "Ян" and "Ёж" are too
    // short at two letters, though each takes four bytes in UTF-8, so letters are counted and not
    // bytes. Text with "@" is taken for an address and refused.
    const std::pair<Names, Names> cases[] = {
        {{" \"Анна\" ", "Ян", "Иван Петров", "a@b.c"}, {"Анна", "Иван Петров"}},
        {{"Ivan Petrov", "IVAN petrov"}, {"Ivan Petrov"}},
        {{"Иван", "иван"}, {"Иван", "иван"}},  // Cyrillic case is not folded
        {{"\"\"Ёж\"", "Ёжик\"\""}, {"Ёжик"}},
    };
    for (const auto& [offered, kept] : cases) {
        // One list for all names of a case: a repeat is judged against those already kept, and the
        // first spelling wins.
        Names names;
        for (const auto& n : offered) persons::push_name_candidate(names, n);
        EXPECT_EQ(names, kept);
    }
}

// Nothing to gather is a valid state: the result equals a default UserIdentity and is not an
// error.
TEST_F(Identity, EmptyStoreGivesEmptyIdentity) { EXPECT_EQ(identity(), UserIdentity{}); }

TEST_F(Identity, DeclaredNamesAreSplitAndFiltered) {
    set("owner_names", "\"Анна\" ;Ян;Иван Петров,a@b.c");
    // Both ";" and "," separate names, and each part passes the same filter as the candidates
    // above.
    EXPECT_EQ(identity().names, (Names{"Анна", "Иван Петров"}));
    // The main name is simply the first one kept.
    EXPECT_EQ(identity().name, "Анна");
}

TEST_F(Identity, GathersAddressesNamesSignatureAndPrimary) {
    exec(R"sql(
INSERT INTO accounts (id, provider, email, label, created_at, sender_name) VALUES
    ('demo', 'demo', 'Demo@Vorna.ru', 'Демо', 1, 'ivan petrov'),
    ('work', 'gmail', 'Ivan@Firma.ru', 'Работа', 2, 'Иван П.');
INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'work', 'INBOX');
INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES
    ('ivan@firma.ru', 'work', 'person', 'Иван Петрович', 1),
    ('me@home.ru', 'work', 'person', 'Ваня', 1);
INSERT INTO messages (account_id, mailbox_id, uid, from_name, from_addr, date) VALUES
    ('work', 1, 1, 'Иван из Фирмы', 'IVAN@firma.ru', 1), ('work', 1, 2, 'Иван из Фирмы', 'ivan@firma.ru', 1),
    ('work', 1, 3, 'И. Петров', 'ivan@firma.ru', 1), ('work', 1, 4, 'Чужой', 'other@x.ru', 1);
INSERT INTO signatures (name, html, text, is_default, updated_at) VALUES
    ('Короткая', '', 'С уважением', 0, 1), ('Полная', '', 'С уважением,' || char(10) || 'Иван', 1, 1);
)sql");
    set("owner_names", "Ivan Petrov");
    set("owner_emails", "<Me@Home.ru>; ivan@firma.ru, ,не-адрес");
    set("owner_about", "Руковожу отделом продаж");

    const UserIdentity id = identity();
    EXPECT_EQ(id.addrs, (Names{"demo@vorna.ru", "ivan@firma.ru", "me@home.ru"}));
    // Declared first; the ASCII-case repeat of the declared name is dropped, the
    // directory and the user's own letters come after, most frequent first.
    EXPECT_EQ(id.names, (Names{"Ivan Petrov", "Иван П.", "Иван Петрович", "Ваня", "Иван из Фирмы", "И. Петров"}));
    EXPECT_EQ(id.name, "Ivan Petrov");
    EXPECT_EQ(id.signature, "С уважением,\nИван");
    EXPECT_EQ(id.about, "Руковожу отделом продаж");
    // No primary setting: the first account that is not the demo one, as stored.
    EXPECT_EQ(id.primary, "Ivan@Firma.ru");

    set("owner_primary", "  ME@home.ru ");
    EXPECT_EQ(identity().primary, "me@home.ru");
    set("owner_primary", "stranger@x.ru");
    // An address that is not one of the user's own is ignored, and the choice falls back to the
    // account.
    EXPECT_EQ(identity().primary, "Ivan@Firma.ru");
}

TEST_F(Identity, DirectoryGivesAtMostThreeNames) {
    // No sender names, letters or declared names here, so every name must come from the directory.
    exec(R"sql(
INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('work', 'custom', 'me@firma.ru', 'W', 1);
INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES
    ('me@firma.ru', 'work', 'person', 'Имя Один', 1);
)sql");
    set("owner_emails", "a1@firma.ru a2@firma.ru a3@firma.ru a4@firma.ru");
    // With the account's own row this makes five names for five of the user's addresses, two more
    // than are taken.
    for (int i = 1; i <= 4; ++i)
        exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES ('a" + std::to_string(i) +
             "@firma.ru', 'work', 'person', 'Имя " + std::to_string(i + 1) + "', 1)");
    EXPECT_EQ(identity().names.size(), 3u);
}

TEST_F(Identity, WithoutAccountsOnlyTheDeclaredAddressesCount) {
    set("owner_emails", "me@home.ru");
    set("owner_primary", "ME@HOME.RU");
    // The directory row belongs to an account "x" that does not exist: it is found by the declared
    // address alone.
    exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES "
         "('me@home.ru', 'x', 'person', 'Домашний Я', 1);");
    const UserIdentity id = identity();
    EXPECT_EQ(id.addrs, (Names{"me@home.ru"}));
    EXPECT_EQ(id.names, (Names{"Домашний Я"}));
    EXPECT_EQ(id.primary, "me@home.ru");

    set("owner_primary", "other@home.ru");
    // The setting names an unknown address and there is no account to fall back on, so primary
    // stays empty.
    EXPECT_EQ(identity().primary, "");
}

TEST_F(Identity, FailingSourceEndsIt) {
    // A blob as the text of the default signature. The whole identity fails, where leaving the
    // signature empty would hide the unreadable row.
    exec("INSERT INTO signatures (name, html, text, is_default, updated_at) VALUES ('x', '', X'00', 1, 1)");
    auto id = persons::user_identity(store());
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().kind(), CoreError::Kind::Storage);
}

}  // namespace
