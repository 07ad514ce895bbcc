/*
 * Checks the local record of mail folders against what the server reports: folder figures, roles
 * and resets, vanished letters, read marks, move marks and emptying the trash. Letters are added
 * straight to a test store, the function under test runs, and the rows left are read back. The
 * sign of a letter's uid runs through many of the tests: a positive one came from the server, a
 * negative one marks a letter that exists only locally and must not be judged by the server's
 * lists. One test looks at query plans instead of results.
 */
#include "core/mail/accounts/folder_bookkeeping.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/mail/accounts/accounts_list.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/mail/statement_plans.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

// Gives each letter as "uid:seen", so "2:1" is letter 2, read. The order is numeric, which puts
// local letters with negative uids first.
std::vector<std::string> uids_of(test::MailStore& mail, std::int64_t folder) {
    auto conn = mail.store().lock();
    auto out = store::collect_string_rows(
        *conn, "SELECT uid || ':' || seen FROM messages WHERE mailbox_id = ?1 ORDER BY uid",
        {folder});
    EXPECT_TRUE(out.ok());
    return out.ok() ? *out : std::vector<std::string>{};
}

// The inbox has 10 letters of its own and 2 marked to move in from the archive, which makes 12;
// the archive keeps 1 of its 3. The letter marked "purge" counts nowhere, as no folder has that
// role. An empty folder is still listed, and the other account's letter is left out.
TEST(FolderCounts, MarkedLettersCountUnderTheFolderOfTheirMark) {
    test::MailStore mail;
    for (int i = 0; i < 10; ++i) mail.add({.role = "inbox"});
    mail.add({.role = "archive", .pending = "inbox"});
    mail.add({.role = "archive", .pending = "inbox"});
    mail.add({.role = "archive"});
    mail.add({.role = "inbox", .pending = "purge"});
    mail.mailbox("a1", "trash");
    mail.add({.account = "a2", .role = "inbox"});
    mail.exec("UPDATE mailboxes SET remote_total = 15 WHERE account_id = 'a1' AND role = 'inbox'");

    auto counts = folder_counts(mail.store(), "a1");
    ASSERT_TRUE(counts.ok()) << counts.error().text();
    EXPECT_EQ(*counts, (std::vector<FolderCount>{{"inbox", "inbox", 12, 15},
                                                 {"archive", "archive", 1, 0},
                                                 {"trash", "trash", 0, 0}}));
}

// The mailbox list and the folder figures are asked for after every sync: on a
// large store, visiting each letter of a folder held the store for half a second.
TEST(FolderCounts, FiguresCountFoldersOnIndexesWithoutVisitingLetters) {
    test::MailStore mail;
    for (int i = 0; i < 30; ++i)
        mail.add({.account = i % 2 ? "a1" : "a2", .role = i % 3 ? "inbox" : "archive", .seen = i % 4 == 0,
                  .pending = i % 5 == 0 ? std::optional<std::string>("trash") : std::nullopt});
    // Captures the plan of each statement run inside the callback. Exactly two are expected, one
    // per call, so a query issued for each account or folder would fail here.
    const auto plans = test::statement_plans(mail, [&] {
        ASSERT_TRUE(list_accounts(mail.store()).ok());
        ASSERT_TRUE(folder_counts(mail.store(), "a1").ok());
    });
    ASSERT_EQ(plans.size(), 2u);
    for (const auto& [sql, lines] : plans)
        for (const auto& line : lines) {
            // Picks the plan lines that touch letters, by the alias m or a name starting with
            // "messages"; lines on other tables may scan. SEARCH means that an index narrows the
            // rows, where SCAN would walk them all, and a covering index answers without reading
            // the letter's row.
            const bool letters = line.find(" m ") != std::string::npos || line.find(" messages") != std::string::npos;
            if (!letters) continue;
            EXPECT_TRUE(line.starts_with("SEARCH") && (line.find("COVERING INDEX messages_by_folder_state") !=
                                                           std::string::npos ||
                                                       line.find("INDEX messages_being_moved") != std::string::npos))
                << line << "\n" << sql;
        }
}

TEST(FolderBookkeeping, RoleResetAndRemoteTotal) {
    test::MailStore mail;
    mail.mailbox("a1", "inbox");  // the account, with a folder of its own
    auto first = set_mailbox_role(mail.store(), "a1", "Отправленные", "sent");
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(*first, (MailboxCursor{first->id, 0, 0}));
    {
        auto conn = mail.store().lock();
        ASSERT_TRUE(conn->execute("INSERT INTO messages (account_id, mailbox_id, uid, date) VALUES "
                                  "('a1', ?1, 3, 0), "
                                  "('a1', ?1, -9, 0)",
                                  {first->id})
                        .ok());
    }
    // Setting the same role again, or another one, keeps the folder's id and its letters. The old
    // role "sent" is gone from the list afterwards.
    ASSERT_TRUE(set_mailbox_role(mail.store(), "a1", "Отправленные", "sent").ok());
    auto again = set_mailbox_role(mail.store(), "a1", "Отправленные", "archive");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(uids_of(mail, first->id).size(), 2u);
    auto roles = mailbox_roles(mail.store(), "a1");
    ASSERT_TRUE(roles.ok());
    EXPECT_EQ(*roles, (std::vector<std::string>{"archive", "inbox"}));

    ASSERT_TRUE(set_remote_total(mail.store(), first->id, 42).ok());
    // A reset drops all letters of the folder, the local one with uid -9 included, and stores the
    // new value 777 in the cursor. The remote total of 42 and the role outlive it.
    ASSERT_TRUE(reset_mailbox(mail.store(), first->id, 777).ok());
    EXPECT_TRUE(uids_of(mail, first->id).empty());
    auto cursor = set_mailbox_role(mail.store(), "a1", "Отправленные", "archive");
    ASSERT_TRUE(cursor.ok());
    EXPECT_EQ(*cursor, (MailboxCursor{first->id, 777, 0}));
    EXPECT_EQ(test::scalar(mail.store(),
                           "SELECT remote_total FROM mailboxes WHERE name = 'Отправленные'"),
              42);
}

// The Sent letter has uid 2 as well, because uids are unique just within a folder. Were it touched
// by mistake, the number of changed or deleted letters below would come out one too high.
TEST(FolderBookkeeping, VanishedLettersAndReadMarksFollowTheServer) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    mail.add({.uid = 1, .seen = true});
    mail.add({.uid = 2});
    mail.add({.uid = 3, .seen = true});
    mail.add({.uid = -7});
    mail.add({.role = "sent", .uid = 2});

    auto unchanged = delete_vanished_messages(mail.store(), inbox, {1, 2, 3});
    ASSERT_TRUE(unchanged.ok());
    EXPECT_EQ(*unchanged, 0u);
    // Letter 3 is missing from the server's list and goes. Uid 9 is unknown here and is ignored,
    // and -7 stays although the server does not list it.
    auto deleted = delete_vanished_messages(mail.store(), inbox, {1, 2, 9});
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, 1u);
    EXPECT_EQ(uids_of(mail, inbox), (std::vector<std::string>{"-7:0", "1:1", "2:0"}));

    auto same = sync_seen_flags(mail.store(), inbox, {1});
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, 0u);
    // The set names the read letters, so those left out become unread: 1 loses its mark and 2
    // gains one, two changes. The same set as stored counts as none.
    auto changed = sync_seen_flags(mail.store(), inbox, {2});
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(*changed, 2u);
    EXPECT_EQ(uids_of(mail, inbox), (std::vector<std::string>{"-7:0", "1:0", "2:1"}));

    auto uids = mailbox_uids(mail.store(), inbox);
    ASSERT_TRUE(uids.ok());
    EXPECT_EQ(*uids, (std::unordered_set<std::uint32_t>{1, 2}));

    auto local = local_only_message_ids(mail.store(), inbox);
    ASSERT_TRUE(local.ok());
    ASSERT_EQ(local->size(), 1u);
    // An empty set means that the server's folder is empty, and it removes every letter with a
    // server uid. A caller must not pass it for a listing that failed.
    auto all_gone = delete_vanished_messages(mail.store(), inbox, {});
    ASSERT_TRUE(all_gone.ok());
    EXPECT_EQ(*all_gone, 2u);
    EXPECT_EQ(uids_of(mail, inbox), (std::vector<std::string>{"-7:0"}));
}

// The ids may have been collected before a letter received its server uid. Only rows whose uid is
// still negative at the time of deletion go, so the claimed letter with uid 12 stays; the unknown
// id 999 is not counted.
TEST(FolderBookkeeping, LocalOnlyLettersGoUnlessTheyTookAServerUid) {
    test::MailStore mail;
    const std::int64_t claimed = mail.add({.uid = -1});
    const std::int64_t orphan = mail.add({.uid = -2});
    mail.exec("UPDATE messages SET uid = 12 WHERE id = " + std::to_string(claimed));
    auto deleted = delete_local_messages(mail.store(), {claimed, orphan, 999});
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, 1u);
    EXPECT_EQ(test::scalar(mail.store(), "SELECT uid FROM messages"), 12);
}

TEST(FolderBookkeeping, MoveMarksAreSetListedAndCleared) {
    test::MailStore mail;
    const std::int64_t a = mail.add({.uid = 5});
    const std::int64_t b = mail.add({.uid = -3});
    // The unknown id 404 does no harm, and the empty list in the next call changes nothing: both
    // letters are still marked "trash" below.
    ASSERT_TRUE(set_pending_flags(mail.store(), {a, b, 404}, "trash").ok());
    ASSERT_TRUE(set_pending_flags(mail.store(), {}, "archive").ok());
    auto pending = list_pending_outgoing(mail.store());
    ASSERT_TRUE(pending.ok());
    std::sort(pending->begin(), pending->end(), [](auto& x, auto& y) { return x.id < y.id; });
    // The local letter's uid -3 is listed as 0, since the server has no letter to move under that
    // number.
    EXPECT_EQ(*pending, (std::vector<PendingOutgoing>{{a, "trash", "a1", "inbox", 5},
                                                      {b, "trash", "a1", "inbox", 0}}));

    ASSERT_TRUE(set_pending_flags(mail.store(), {a}, std::nullopt).ok());
    ASSERT_TRUE(delete_message(mail.store(), b).ok());
    // Deleting a letter that is already gone succeeds, so the call can be repeated.
    ASSERT_TRUE(delete_message(mail.store(), b).ok());
    EXPECT_EQ(test::scalar(mail.store(), "SELECT COUNT(*) FROM messages WHERE pending IS NOT NULL"),
              0);
    EXPECT_EQ(test::scalar(mail.store(), "SELECT COUNT(*) FROM messages"), 1);
}

// Letters marked for the trash count as trash wherever they still lie: for a1 that is the one in
// the trash and the one in the inbox, 2 in all. The shared box keeps its letter despite the same
// mark, even when no account is named.
TEST(PurgeTrashMail, EmptiesTrashOfOneAccountOrAllButNotSharedBoxes) {
    struct Case {
        const char* what;
        std::optional<std::string_view> account;
        std::int64_t deleted;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"one account", "a1", 2, {"a1 inbox", "a1 shared:box@corp.ru", "a2 trash"}},
        {"every account", std::nullopt, 3, {"a1 inbox", "a1 shared:box@corp.ru"}},
    };
    for (const auto& c : cases) {
        test::MailStore mail;
        mail.add({.role = "trash"});
        mail.add({.role = "inbox", .pending = "trash"});
        mail.add({.role = "inbox"});
        mail.add({.role = "shared:box@corp.ru", .pending = "trash"});
        mail.add({.account = "a2", .role = "trash"});
        auto deleted = purge_trash_mail(mail.store(), c.account);
        ASSERT_TRUE(deleted.ok()) << c.what;
        EXPECT_EQ(static_cast<std::int64_t>(*deleted), c.deleted) << c.what;
        auto conn = mail.store().lock();
        auto left =
            store::collect_string_rows(*conn,
                                       "SELECT m.account_id || ' ' || b.role FROM messages m JOIN "
                                       "mailboxes b ON b.id = m.mailbox_id ORDER BY 1");
        ASSERT_TRUE(left.ok());
        EXPECT_EQ(*left, c.left) << c.what;
    }
}

}  // namespace
}  // namespace vrk::mail
