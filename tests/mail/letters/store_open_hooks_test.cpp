/*
 * Opens a store file twice to show what the opening hooks repair: first without them, to write
 * letters by plain SQL, then with them, to read the result. One test expects thread keys and
 * contacts to be filled in by the time open_file returns; the other makes the contacts insert fail
 * and expects no store at all. The temporary folder is declared before the store so that it
 * outlives the open file.
 */
#include "core/mail/letters/store_open_hooks.hpp"

#include <gtest/gtest.h>

#include "tests/store/store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::mail {
namespace {

// A file as an older release or an interrupted run leaves it: letters without
// thread keys and an empty contacts table.
void seed_unrepaired(const std::string& path, const std::string& extra_sql = "") {
    // No hooks are passed, so the rows stay unrepaired. The connection and then the store are
    // released on return, before the test opens the same path again.
    auto opened = store::Store::open_file(path);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    auto conn = opened->lock();
    test::exec(*conn,
               "INSERT INTO accounts (id, provider, email, label, created_at) "
               "VALUES ('a1', 'custom', 'Me@Corp.ru', 'Я', 0);"
               "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
               "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, "
               "from_name, from_addr, to_addrs, date, refs) VALUES "
               "(1, 'a1', 1, 2, 'reply@x', 'Re: Договор поставки', 'Анна', 'anna@partner.ru', "
               "'me@corp.ru', 2000, 'root@x'),"
               "(2, 'a1', 1, 1, 'root@x', 'Договор поставки', 'Анна', 'anna@partner.ru', "
               "'me@corp.ru', 1000, '');" +
                   extra_sql);
}

TEST(StoreOpenHooks, OpeningKeysLettersAndFillsTheEmptyContacts) {
    test::TempDir dir;
    const std::string path = (dir / "vrk.sqlite").string();
    seed_unrepaired(path);

    auto opened = store::Store::open_file(path, store_open_hooks());
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    auto conn = opened->lock();
    // The reply has the lower row id but the later date. Both letters take the key of the older
    // one: its subject in lower case, then root@x.
    EXPECT_EQ(*store::collect_string_rows(*conn, "SELECT thread_key FROM messages ORDER BY id"),
              (std::vector<std::string>{"s:договор поставки|root@x", "s:договор поставки|root@x"}));
    EXPECT_EQ(*store::collect_string_rows(
                  *conn, "SELECT email || ' ' || name || ' ' || received FROM contacts"),
              (std::vector<std::string>{"anna@partner.ru Анна 2"}));
}

TEST(StoreOpenHooks, AFailedContactsRebuildFailsTheOpening) {
    test::TempDir dir;
    const std::string path = (dir / "vrk.sqlite").string();
    // The trigger is saved in the file, so it is still there when the hooks fill contacts at the
    // second opening.
    seed_unrepaired(path,
                    "CREATE TRIGGER refuse BEFORE INSERT ON contacts BEGIN SELECT RAISE(ABORT, "
                    "'refused'); END;");

    auto opened = store::Store::open_file(path, store_open_hooks());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text(), "хранилище: refused");
}

}  // namespace
}  // namespace vrk::mail
