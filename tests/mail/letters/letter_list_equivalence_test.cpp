// The letter list cuts the page before reading its rows in full and counts
// threads without a window; this checks, over a varied store, that it lists
// exactly what the plain statements (one window pass over every matching
// letter, the page sorted with all its columns) list.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "core/mail/letters/letter_list.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/mail/letters/plain_listing.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;

// Runs the real query and the plain one over the same generated store and requires equal totals
// and equal items in equal order. First 160 letters are added with varied folders, threads, moves
// and alerts; then nested loops go through folder, threading, sort, filter and page. A running
// number adds the other conditions on top, so they meet in changing combinations without loops of
// their own.
TEST(LetterListEquivalence, ListsWhatThePlainStatementsList) {
    MailStore mail;
    mail.exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES "
              "('p1@corp.ru', 'a1', 'person', 'Пётр Первый', 0)");
    // The standard fixes the output of mt19937, so seed 7 gives the same letters on every
    // platform. One more or one fewer draw in the loop changes all letters after it.
    std::mt19937 rng(7);
    const char* roles[] = {"inbox", "sent", "archive", "trash", "shared:box@corp.ru", "shared:box@corp.ru:sent"};
    const char* names[] = {"", "Анна", "boris", "p1", "Яков", "anna"};
    const char* subjects[] = {"Счёт", "Счёт на оплату", "Встреча", "Договор и счёт"};
    for (int i = 0; i < 160; ++i) {
        test::SeedLetter l;
        l.account = rng() % 3 ? "a1" : "a2";
        l.role = roles[rng() % 6];
        l.from_name = names[rng() % 6];
        l.from_addr = "p" + std::to_string(rng() % 4) + "@corp.ru";
        l.subject = subjects[rng() % 4];
        l.cc = rng() % 4 ? "" : "Team@Corp.ru, x@corp.ru";
        // 37 and 160 share no factor, so i * 37 % 160 takes each value from 0 to 159 once: i = 1
        // gives 1037, i = 5 gives 1025.
        l.date = 1000 + i * 37 % 160;  // distinct dates, not in insertion order
        l.seen = rng() % 2;
        l.attachments = rng() % 4 ? "[]" : R"([{"name":"a","size":1,"mime":"x"}])";
        if (rng() % 5) l.thread_key = "t" + std::to_string(rng() % 25);
        if (rng() % 8 == 0) l.pending = rng() % 2 ? "inbox" : "trash";
        const auto id = mail.add(l);
        if (rng() % 10 == 0) mail.add_alert(id, rng() % 2 ? "open" : "verified", test::kChangePayload);
    }

    int checked = 0;
    for (const char* folder : {"", "inbox", "trash", "shared:box@corp.ru", "shared:box@corp.ru:trash"})
        for (bool threads : {false, true})
            for (Sort sort : {Sort::DateDesc, Sort::DateAsc, Sort::Sender})
                for (Filter filter : {Filter::All, Filter::Unread, Filter::Alerts, Filter::Attachments})
                    for (auto [limit, offset] : {std::pair<int, int>{200, 0}, {5, 3}, {-1, 10}, {3, 100}}) {
                        MessageQuery q;
                        // The empty string leaves the folder unset, which is the list over all
                        // folders.
                        if (*folder) q.folder = folder;
                        q.threads = threads;
                        q.sort = sort;
                        q.filter = filter;
                        q.limit = limit;
                        q.offset = offset;
                        // The four divisors differ, so the conditions overlap at times. `checked %
                        // 4` is also the index of the innermost pair, so the account goes with the
                        // page {5, 3}.
                        if (checked % 4 == 1) q.account_id = "a2";
                        if (checked % 5 == 2) q.recipient = "team@corp.ru";
                        if (checked % 7 == 3) q.sender = "p1@corp.ru";
                        if (checked % 3 == 0) q.text = checked % 2 ? "счёт" : "сч, опл";
                        auto page = query_messages(mail.store(), q);
                        ASSERT_TRUE(page.ok()) << page.error().text();
                        auto plain = test::plain_query(mail.store(), q);
                        // The number names the combination: each folder takes 96, so 100 is
                        // "inbox", letters, newest first, unread, page {200, 0}.
                        ASSERT_EQ(page->total, plain.total) << checked;
                        ASSERT_EQ(page->items, plain.items) << checked;
                        ++checked;
                    }
    // 5 folders * 2 * 3 sorts * 4 filters * 4 pages.
    EXPECT_EQ(checked, 480);
}

}  // namespace
}  // namespace vrk::mail
