// The search by words must list exactly what the plain statements list, by
// either pass and with the count taken from the matches alone: over words in
// most, some and few letters, with letters being moved, letters that share a
// date, threads, pages cut anywhere, and stores where the shortcut or the
// indexes cannot be used.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "core/mail/letters/fts_terms.hpp"
#include "core/mail/letters/list_indexes.hpp"
#include "core/mail/letters/word_search.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/mail/letters/plain_listing.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;

// Words in most letters, in about a fifth, in three, and in none.
constexpr const char* kWords[] = {"счёт", "договор", "рекламация", "отсутствует"};

// Letters of two accounts in every kind of folder, some being moved, many
// sharing a date with another, in threads and alone.
void seed(MailStore& mail, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const char* roles[] = {"inbox", "inbox", "sent", "archive", "trash", "shared:box@corp.ru"};
    for (int i = 0; i < 240; ++i) {
        test::SeedLetter l;
        l.account = rng() % 3 ? "a1" : "a2";
        l.role = roles[rng() % 6];
        l.subject = rng() % 5 ? "Счёт на оплату" : "Встреча";
        l.body = rng() % 5 == 0 ? "проект договора" : "добрый день";
        if (i % 80 == 7) l.body += " рекламация";
        l.date = 1000 + static_cast<std::int64_t>(rng() % 120);
        l.seen = rng() % 2;
        if (rng() % 4) l.thread_key = "t" + std::to_string(rng() % 40);
        if (rng() % 9 == 0) l.pending = rng() % 2 ? "inbox" : "trash";
        mail.add(l);
    }
}

// Every pass over every query shape, against the plain statements.
void expect_plain_answers(MailStore& mail) {
    int checked = 0;
    for (const char* word : kWords)
        for (int shape = 0; shape < 6; ++shape)
            for (auto [limit, offset] : {std::pair<int, int>{200, 0}, {7, 5}, {-1, 10}, {3, 1000}, {0, 0}})
                for (WordPass pass : {WordPass::Cheaper, WordPass::Walk, WordPass::Lookup}) {
                    MessageQuery q;
                    q.text = word;
                    q.limit = limit;
                    q.offset = offset;
                    q.sort = shape % 2 ? Sort::DateAsc : Sort::DateDesc;
                    if (shape == 2) q.folder = "inbox";
                    if (shape == 3) {
                        q.account_id = "a2";
                        q.filter = Filter::Unread;
                    }
                    if (shape == 4) {
                        q.threads = true;
                        q.folder = "inbox";
                    }
                    if (shape == 5) {
                        q.threads = true;
                        q.date_from = 1030;
                        q.date_to = 1090;
                    }
                    MessagePage page;
                    {
                        auto conn = mail.store().lock();
                        ASSERT_TRUE(list_indexes_ready(mail.store(), *conn));
                        auto found = search_by_words(*conn, q, fts_terms(*q.text), list_conditions(q), pass);
                        ASSERT_TRUE(found.ok()) << found.error().text();
                        page = std::move(*found);
                    }
                    const auto plain = test::plain_query(mail.store(), q);
                    ASSERT_EQ(page.total, plain.total) << word << " shape " << shape << " pass " << int(pass);
                    ASSERT_EQ(page.items, plain.items) << word << " shape " << shape << " pass " << int(pass);
                    ++checked;
                }
    EXPECT_EQ(checked, 360);
}

TEST(WordSearch, EveryPassListsWhatThePlainStatementsList) {
    MailStore mail;
    seed(mail, 11);
    expect_plain_answers(mail);
}

// A letter whose folder row is gone (as after a write without foreign keys)
// is in the full-text index but in no list: the count cannot be the matches
// less those being moved.
TEST(WordSearch, LettersWithoutAFolderAreNotCounted) {
    MailStore mail;
    seed(mail, 12);
    test::SeedLetter lost;
    lost.role = "archive";
    lost.subject = "Счёт договор рекламация";
    mail.add(lost);
    mail.exec("PRAGMA foreign_keys = OFF; DELETE FROM mailboxes WHERE role = 'archive'; PRAGMA foreign_keys = ON;");
    expect_plain_answers(mail);
}

TEST(WordSearch, IndexesDefinedOtherwiseAreMadeAgain) {
    MailStore mail;
    seed(mail, 13);
    mail.exec("CREATE INDEX messages_by_list_order ON messages (date)");
    expect_plain_answers(mail);
    auto conn = mail.store().lock();
    auto definition = conn->query_row("SELECT sql FROM sqlite_master WHERE name = 'messages_by_list_order'", {},
                                      [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(definition.ok());
    EXPECT_NE(*definition, "CREATE INDEX messages_by_list_order ON messages (date)");
}

// A store that cannot make the indexes (here a table holds one's name) is
// searched by the plain statements, with the same answers.
TEST(WordSearch, StoreWithoutTheIndexesIsSearchedPlainly) {
    MailStore mail;
    seed(mail, 14);
    mail.exec("CREATE TABLE messages_being_moved (x)");
    {
        auto conn = mail.store().lock();
        EXPECT_FALSE(list_indexes_ready(mail.store(), *conn));
    }
    for (const char* word : kWords)
        for (bool threads : {false, true}) {
            MessageQuery q;
            q.text = word;
            q.threads = threads;
            auto page = query_messages(mail.store(), q);
            ASSERT_TRUE(page.ok()) << page.error().text();
            const auto plain = test::plain_query(mail.store(), q);
            EXPECT_EQ(page->total, plain.total) << word;
            EXPECT_EQ(page->items, plain.items) << word;
        }
}

}  // namespace
}  // namespace vrk::mail
