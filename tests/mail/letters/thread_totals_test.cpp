// Folders listed by threads are read from the thread totals; these tests change
// varied stores at random (letters added, moved, marked, re-keyed and removed,
// folders renamed, removed and added, accounts removed) and check after each
// step that the listing equals what the plain statements over the letters list,
// and that the kept table equals one built afresh. A table that does not add up
// or whose triggers differ is rebuilt.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>

#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/mail/letters/plain_listing.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;

// The folder view as plainly stated: one window pass over every letter of the
// folder, the newest of each thread with the thread's counts.
MessagePage plain_threads(store::Store& store, const MessageQuery& q) {
    const std::string p = "PARTITION BY m.account_id, COALESCE(m.thread_key, m.id)";
    const std::string from =
        "FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE (CASE WHEN :folder IS NULL THEN m.pending IS "
        "NULL ELSE ((m.pending IS NULL AND b.role = :folder) OR (CASE WHEN b.role LIKE 'shared:%' THEN (CASE WHEN "
        "m.pending = 'inbox' THEN (CASE WHEN instr(substr(b.role, 8), ':') = 0 THEN b.role ELSE substr(b.role, 1, 6 + "
        "instr(substr(b.role, 8), ':')) END) ELSE (CASE WHEN instr(substr(b.role, 8), ':') = 0 THEN b.role ELSE "
        "substr(b.role, 1, 6 + instr(substr(b.role, 8), ':')) END) || ':' || m.pending END) ELSE m.pending END) = "
        ":folder) END) AND (:acc IS NULL OR m.account_id = :acc)";
    const std::string w = "SELECT m.id AS id, ROW_NUMBER() OVER (" + p +
                          " ORDER BY m.date DESC, m.id DESC) AS rn, COUNT(*) OVER (" + p +
                          ") AS cnt, SUM(CASE WHEN m.seen = 0 THEN 1 ELSE 0 END) OVER (" + p + ") AS unr " + from;
    const std::string total = "SELECT COUNT(*) FROM (" + w + ") x WHERE x.rn = 1";
    const std::string page = std::string("SELECT ") + kSummaryColumnsSql +
                             ", x.cnt, x.unr, COALESCE(m.thread_key, '') FROM messages m JOIN (" + w +
                             ") x ON x.id = m.id WHERE x.rn = 1 ORDER BY " +
                             (q.sort == Sort::DateAsc ? "m.date ASC, m.id ASC" : "m.date DESC, m.id DESC") +
                             " LIMIT :limit OFFSET :offset";
    return test::run_plain_listing(store, total, page, {q.folder, q.account_id}, q, kListThreadColumns);
}

using TotalsRow = std::tuple<std::string, std::int64_t, std::int64_t, std::string, std::int64_t, std::int64_t>;

std::vector<TotalsRow> totals_rows(store::Store& store) {
    auto conn = store.lock();
    auto rows = conn->query_rows(
        "SELECT folder, newest_date, newest_id, account_id, letters, unread FROM thread_totals ORDER BY 1, 2, 3", {},
        [](const store::Row& r) {
            return TotalsRow{r.text(0), r.integer(1), r.integer(2), r.text(3), r.integer(4), r.integer(5)};
        });
    EXPECT_TRUE(rows.ok()) << rows.error().text();
    return rows.ok() ? *rows : std::vector<TotalsRow>{};
}

std::int64_t scalar(store::Store& store, const std::string& sql) {
    auto conn = store.lock();
    auto v = conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
    EXPECT_TRUE(v.ok()) << v.error().text();
    return v.ok() ? *v : -1;
}

const std::vector<std::string> kFolders = {"inbox", "sent", "trash", "archive", "shared:box@corp.ru",
                                           "shared:box@corp.ru:sent", "shared:box@corp.ru:trash", "junk"};

// Every folder view of the store, read as the front end reads it and plainly;
// the order and page cut change from view to view, all of them when `every_cut`.
void expect_listings_match(store::Store& store, int step, bool every_cut = false) {
    const std::pair<int, int> cuts[] = {{200, 0}, {3, 2}, {-1, 1}, {4, 1000}};
    int checked = 0, view = 0;
    for (const auto& folder : kFolders)
        for (const char* account : {"", "a1", "a2"}) {
            ++view;
            for (int variant = 0; variant < 8; ++variant) {
                if (!every_cut && variant != (view + step) % 8) continue;
                MessageQuery q;
                q.folder = folder;
                q.threads = true;
                if (*account) q.account_id = account;
                q.sort = variant % 2 ? Sort::DateAsc : Sort::DateDesc;
                q.limit = cuts[variant / 2].first;
                q.offset = cuts[variant / 2].second;
                auto page = query_messages(store, q);
                ASSERT_TRUE(page.ok()) << page.error().text();
                auto plain = plain_threads(store, q);
                ASSERT_EQ(page->total, plain.total) << "step " << step << ", " << folder << " " << account;
                ASSERT_EQ(page->items, plain.items) << "step " << step << ", " << folder << " " << account;
                ++checked;
            }
        }
    ASSERT_EQ(checked, every_cut ? 8 * 3 * 8 : 8 * 3);
}

// The kept rows against rows built afresh from the letters.
void expect_table_as_rebuilt(MailStore& mail, int step) {
    const auto kept = totals_rows(mail.store());
    mail.exec("DELETE FROM thread_totals");
    auto rebuilt = prepare_thread_totals(mail.store());
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().text();
    ASSERT_EQ(kept, totals_rows(mail.store())) << "step " << step;
}

TEST(ThreadTotals, RandomChangesListAsThePlainStatements) {
    MailStore mail;
    std::mt19937 rng(20261217);
    const char* roles[] = {"inbox", "sent", "trash", "archive", "shared:box@corp.ru", "shared:box@corp.ru:sent"};
    const char* accounts[] = {"a1", "a2", "a3"};
    std::vector<std::int64_t> boxes;
    for (const char* account : accounts)
        for (const char* role : roles) boxes.push_back(mail.mailbox(account, role));
    // The first listing makes the table; the letters come after, through the triggers.
    expect_listings_match(mail.store(), -1, true);
    ASSERT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'thread_totals%'"), 10);

    auto any_box = [&] { return boxes[rng() % boxes.size()]; };
    auto any_key = [&]() -> std::optional<std::string> {
        // "7" reads like the id of a letter without a key, and is another thread.
        const int k = static_cast<int>(rng() % 10);
        if (k < 2) return std::nullopt;
        return k == 2 ? std::string("7") : "t" + std::to_string(k);
    };
    auto pending = [&]() -> std::optional<std::string> {
        const int k = static_cast<int>(rng() % 8);
        if (k < 4) return std::nullopt;
        return std::string(k == 4 ? "inbox" : k == 5 ? "trash" : k == 6 ? "sent" : "junk");
    };
    auto some_letters = [&] { return "id % 7 = " + std::to_string(rng() % 7); };
    std::int64_t uid = 0;
    auto add_letters = [&](int count) {
        auto conn = mail.store().lock();
        for (int i = 0; i < count; ++i) {
            const std::int64_t box = any_box();
            const auto key = any_key();
            const auto target = pending();
            auto done = conn->execute(
                "INSERT INTO messages (account_id, mailbox_id, uid, from_addr, date, seen, thread_key, pending) "
                "SELECT CASE WHEN ?5 THEN 'a3' ELSE account_id END, id, ?2, 'p@corp.ru', ?3, ?4, ?6, ?7 FROM "
                "mailboxes WHERE id = ?1",
                {box, ++uid, 1000 + static_cast<std::int64_t>(rng() % 40), rng() % 2, rng() % 10 == 0, key, target});
            ASSERT_TRUE(done.ok()) << done.error().text();
        }
    };
    add_letters(120);

    for (int step = 0; step < 36; ++step) {
        const int op = step % 12;
        std::string sql;
        std::vector<store::SqlParam> params;
        const auto key = any_key();
        const auto target = pending();
        const std::string role = roles[rng() % 6];
        switch (op) {
            case 0: sql = "UPDATE messages SET seen = 1 - seen WHERE " + some_letters(); break;
            case 1: sql = "UPDATE messages SET pending = ?1 WHERE " + some_letters(), params = {target}; break;
            case 2:
                // Only to a folder that is there: foreign keys are on.
                sql = "UPDATE messages SET mailbox_id = (SELECT id FROM mailboxes ORDER BY id LIMIT 1 OFFSET ?1 % "
                      "(SELECT COUNT(*) FROM mailboxes)), uid = uid + 100000 WHERE " +
                      some_letters(),
                params = {static_cast<std::int64_t>(rng() % 100)};
                break;
            case 3:
                sql = "UPDATE messages SET date = 1000 + (id * 13 + ?1) % 40 WHERE " + some_letters(),
                params = {static_cast<std::int64_t>(rng() % 40)};
                break;
            case 4:
                // Some letters change thread, or a whole thread joins another, as
                // when a letter arrives that links two conversations.
                sql = "UPDATE messages SET thread_key = ?1 WHERE " +
                      (rng() % 2 ? some_letters() : "thread_key = 't" + std::to_string(rng() % 10) + "'"),
                params = {key};
                break;
            case 5: sql = "UPDATE messages SET account_id = 'a2' WHERE " + some_letters(); break;
            case 6: sql = "DELETE FROM messages WHERE " + some_letters(); break;
            case 7: sql = "UPDATE messages SET id = id + " + std::to_string(100000 * (step + 1)) + " WHERE " + some_letters(); break;
            case 8: sql = "UPDATE mailboxes SET role = ?2 WHERE id = ?1", params = {any_box(), role}; break;
            case 9:
                // Without foreign keys a removed folder leaves its letters behind,
                // and they come back with a folder of the same id.
                sql = "PRAGMA foreign_keys = OFF; DELETE FROM mailboxes WHERE id = " + std::to_string(any_box()) +
                      "; PRAGMA foreign_keys = ON;";
                break;
            case 10:
                sql = "INSERT OR IGNORE INTO mailboxes (id, account_id, name, role) SELECT b, 'a1', 'box' || b, "
                      "'archive' FROM (SELECT " +
                      std::to_string(boxes[rng() % boxes.size()]) + " AS b)";
                break;
            default: sql = "DELETE FROM mailboxes WHERE id = " + std::to_string(any_box()); break;
        }
        {
            auto conn = mail.store().lock();
            if (params.empty()) {
                auto status = conn->exec_batch(sql);
                ASSERT_TRUE(status.ok()) << sql << ": " << status.error().text();
            } else {
                auto changed = conn->execute(sql, params);
                ASSERT_TRUE(changed.ok()) << sql << ": " << changed.error().text();
            }
        }
        if (op % 3 == 2) add_letters(15);
        expect_listings_match(mail.store(), step);
        if (step % 6 == 5) expect_table_as_rebuilt(mail, step);
    }
    // An account removed takes its folders and letters.
    mail.exec("DELETE FROM accounts WHERE id = 'a2'");
    expect_listings_match(mail.store(), 1000, true);
    expect_table_as_rebuilt(mail, 1000);
    EXPECT_GT(scalar(mail.store(), "SELECT COUNT(*) FROM thread_totals"), 10);
}

// A kept table is trusted only while its definitions are this build's and its
// letters add up to the store's; otherwise the next check remakes it.
TEST(ThreadTotals, DamagedTableIsRebuiltAtTheNextCheck) {
    struct Damage {
        const char* name;
        const char* sql;
    };
    const Damage damages[] = {
        {"a count changed", "UPDATE thread_totals SET letters = letters + 1 WHERE newest_id = (SELECT MAX(newest_id) "
                            "FROM thread_totals)"},
        {"rows lost", "DELETE FROM thread_totals WHERE newest_id % 2 = 0"},
        {"a trigger dropped, then letters stored",
         "DROP TRIGGER thread_totals_letter_added; INSERT INTO messages (account_id, mailbox_id, uid, date, "
         "thread_key) SELECT account_id, id, 900 + id, 5000, 't1' FROM mailboxes"},
        {"a trigger of another build", "DROP TRIGGER thread_totals_letter_changed; CREATE TRIGGER "
                                       "thread_totals_letter_changed AFTER UPDATE ON messages BEGIN SELECT 1; END; "
                                       "UPDATE messages SET seen = 1 - seen"},
        {"an index of another build", "CREATE INDEX thread_totals_old ON thread_totals (account_id)"},
        {"the table gone", "DROP TABLE thread_totals"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        MailStore mail;
        for (int i = 0; i < 30; ++i) {
            test::SeedLetter l;
            l.account = i % 3 ? "a1" : "a2";
            l.role = i % 4 ? "inbox" : "sent";
            l.date = 1000 + i % 7;
            l.seen = i % 2;
            if (i % 5) l.thread_key = "t" + std::to_string(i % 4);
            mail.add(l);
        }
        ASSERT_TRUE(prepare_thread_totals(mail.store()).ok());
        mail.exec(damage.sql);
        // The listing checks once per store handle, and again once its caches
        // are cleared.
        mail.store().clear_store_cache();
        expect_listings_match(mail.store(), 0, true);
        expect_table_as_rebuilt(mail, 0);
        EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'thread_totals%'"), 10);
    }
}

// A device reset empties the letters through the triggers; the table is left
// empty and the listings stay right.
TEST(ThreadTotals, WipedStoreListsNothing) {
    MailStore mail;
    for (int i = 0; i < 10; ++i) {
        test::SeedLetter l;
        l.thread_key = "t" + std::to_string(i % 3);
        mail.add(l);
    }
    expect_listings_match(mail.store(), 0);
    auto wiped = mail.store().wipe_local_data();
    ASSERT_TRUE(wiped.ok()) << wiped.error().text();
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM thread_totals"), 0);
    expect_listings_match(mail.store(), 1, true);
}

}  // namespace
}  // namespace vrk::mail
