/*
 * Checks how mail accounts are added, renamed, given servers, found by address and deleted, each
 * test on a store of its own. The first tests call the functions and read the rows back, through
 * account_row or the listing functions. The deletion tests share a fixture that fills the tables
 * of kAccountRows for two accounts, so that one can be removed while the other shows that nothing
 * else was touched. A new table with account rows is covered once it is added to that list.
 */
#include "core/mail/accounts/accounts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/store/store.hpp"
#include "tests/mail/account_rows.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

// In SQL, joining text with NULL gives NULL, so the two nullable columns are replaced by '-' to
// keep the rest readable. A failed query returns its error text, which then shows up in the
// comparison.
std::string account_row(test::MailStore& mail, const std::string& id) {
    auto conn = mail.store().lock();
    auto row = conn->query_row(
        "SELECT provider || '|' || email || '|' || label || '|' || created_at || '|' || "
        "sender_name || '|' || "
        "COALESCE(last_sync_at, '-') || '|' || COALESCE(last_error, '-') FROM accounts WHERE id = "
        "?1",
        {id}, [](const store::Row& r) { return r.text(0); });
    return row.ok() ? *row : row.error().text();
}

// Adding the same id again replaces the address and label but keeps the provider, the creation
// time 100, the sender name and the sync state. Trimming covers the no-break space as well as
// plain ones.
TEST(Accounts, AddingAgainKeepsPlaceAndNamesAreTrimmed) {
    test::MailStore mail;
    ASSERT_TRUE(
        insert_account(mail.store(), "x", MailProvider::Yandex, "me@ya.ru", "Личный", 100).ok());
    ASSERT_TRUE(set_sender_name(mail.store(), "x", "  Иван Петров\u00a0").ok());
    ASSERT_TRUE(set_sync_status(mail.store(), "x", "IMAP: нет связи", 150).ok());
    ASSERT_TRUE(
        insert_account(mail.store(), "x", MailProvider::Gmail, "Me@Ya.ru", "Новый", 200).ok());
    EXPECT_EQ(account_row(mail, "x"), "yandex|Me@Ya.ru|Новый|100|Иван Петров|150|IMAP: нет связи");

    // A blank label is stored as empty rather than ignored, a sync without an error clears the old
    // one, and an unknown id is accepted without changing this account.
    ASSERT_TRUE(set_account_label(mail.store(), "x", " \t ").ok());
    ASSERT_TRUE(set_sync_status(mail.store(), "x", std::nullopt, 300).ok());
    ASSERT_TRUE(set_account_label(mail.store(), "unknown", "Ничей").ok());
    EXPECT_EQ(account_row(mail, "x"), "yandex|Me@Ya.ru||100|Иван Петров|300|-");
}

// The second save replaces the whole set, and the Gmail account, which has no servers saved, is
// left out of the list.
TEST(Accounts, ServerSettingsAreReplacedAndListed) {
    test::MailStore mail;
    ASSERT_TRUE(
        insert_account(mail.store(), "c", MailProvider::Custom, "box@corp.ru", "Рабочий", 1).ok());
    ASSERT_TRUE(
        insert_account(mail.store(), "g", MailProvider::Gmail, "me@gmail.com", "Личный", 2).ok());
    ASSERT_TRUE(
        save_account_servers(mail.store(), "c", {"imap.old", 143, "smtp.old", 25, ""}).ok());
    ASSERT_TRUE(
        save_account_servers(mail.store(), "c",
                             {"imap.corp.ru", 993, "smtp.corp.ru", 465, "https://dav.corp.ru"})
            .ok());
    auto all = account_servers_all(mail.store());
    ASSERT_TRUE(all.ok()) << all.error().text();
    EXPECT_EQ(*all, (std::vector<AccountServers>{
                        {"c",
                         "box@corp.ru",
                         {"imap.corp.ru", 993, "smtp.corp.ru", 465, "https://dav.corp.ru"}}}));

    // 70000 is above 65535, the highest port number, and one such row fails the whole listing.
    mail.exec("UPDATE account_servers SET smtp_port = 70000");
    EXPECT_FALSE(account_servers_all(mail.store()).ok());
}

// The earliest creation time wins, not the order of insertion: "late" goes in first but has time
// 20. "a" and "b" tie at 10, and the smaller id decides. An empty address finds no account.
TEST(Accounts, AccountByEmailFindsTheOldestWhateverTheAsciiCase) {
    test::MailStore mail;
    ASSERT_TRUE(
        insert_account(mail.store(), "late", MailProvider::Custom, "Boss@Corp.RU", "", 20).ok());
    ASSERT_TRUE(
        insert_account(mail.store(), "b", MailProvider::Custom, "boss@corp.ru", "", 10).ok());
    ASSERT_TRUE(
        insert_account(mail.store(), "a", MailProvider::Custom, "BOSS@corp.ru", "", 10).ok());
    struct Case {
        std::string email;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"boss@CORP.ru", "a"}, {"nobody@corp.ru", std::nullopt}, {"", std::nullopt}};
    auto conn = mail.store().lock();
    for (const auto& c : cases) {
        auto found = account_id_by_email(*conn, c.email);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(*found, c.expected) << c.email;
    }
}

class DeleteAccount : public ::testing::Test {
  protected:
    // The mailbox comes first because the insert into messages selects from mailboxes: without one
    // it would add no row and still succeed.
    void SetUp() override {
        for (const char* account : {"a1", "a2"}) {
            mail_.mailbox(account, "inbox");
            auto conn = mail_.store().lock();
            for (const auto& rows : test::kAccountRows) {
                if (!rows.insert) continue;
                auto done = conn->execute(rows.insert, {account});
                ASSERT_TRUE(done.ok()) << rows.table << ": " << done.error().text();
            }
        }
    }

    std::int64_t count(const char* table, const char* account) {
        auto conn = mail_.store().lock();
        auto n =
            conn->query_row("SELECT COUNT(*) FROM " + std::string(table) + " WHERE account_id = ?1",
                            {account}, [](const store::Row& r) { return r.integer(0); });
        EXPECT_TRUE(n.ok()) << table;
        return n.ok() ? *n : -1;
    }

    test::MailStore mail_;
};

TEST_F(DeleteAccount, RemovesEverythingOfTheAccountButItsTasksAndProtocols) {
    // The key has nothing to do with the account, so its absence afterwards shows that a deletion
    // empties the whole lookup cache.
    mail_.store().lookup_cache().put("k", 1);
    ASSERT_TRUE(delete_account(mail_.store(), "a1").ok());
    for (const auto& rows : test::kAccountRows) {
        const bool stays =
            std::string_view(rows.table) == "tasks" || std::string_view(rows.table) == "protocols";
        EXPECT_EQ(count(rows.table, "a1"), stays ? 1 : 0) << rows.table;
        EXPECT_EQ(count(rows.table, "a2"), 1) << rows.table;
    }
    EXPECT_EQ(test::scalar(mail_.store(), "SELECT COUNT(*) FROM accounts WHERE id = 'a1'"), 0);
    EXPECT_FALSE(mail_.store().lookup_cache().get("k").has_value());
}

TEST_F(DeleteAccount, AFailureKeepsEveryRow) {
    // RAISE(ABORT) undoes just the statement that fired the trigger. Rows deleted by earlier
    // statements come back only if the whole removal is one transaction, which is what the counts
    // below check. The cache must survive as well.
    mail_.exec(
        "CREATE TEMP TRIGGER keep BEFORE DELETE ON accounts BEGIN SELECT RAISE(ABORT, 'занято'); "
        "END;");
    mail_.store().lookup_cache().put("k", 1);
    auto status = delete_account(mail_.store(), "a1");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "хранилище: занято");
    for (const auto& rows : test::kAccountRows) EXPECT_EQ(count(rows.table, "a1"), 1) << rows.table;
    EXPECT_TRUE(mail_.store().lookup_cache().get("k").has_value());
}

}  // namespace
}  // namespace vrk::mail
