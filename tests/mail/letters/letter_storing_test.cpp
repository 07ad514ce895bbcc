/*
 * Drives the storing of fetched letters against a real SQLite store and reads the resulting rows,
 * thread keys, totals and full-text index back with SQL. A stored letter either becomes a new row,
 * takes over a local copy (uid 0 or below) with the same Message-ID, or is skipped because its
 * folder already has the uid. The batch tests store the same letters twice, in one call and in one
 * call per letter, and settle thread keys before comparing, since keys are final only after that
 * step. The remaining tests cover rollback, cut letters, snippets and the later replacement of a
 * body.
 */
#include "core/mail/letters/letter_storing.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "core/mail/letters/thread_keys.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "core/text/unicode.hpp"
#include "tests/mail/letters/fetched_letter.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::Fetched;

// Stores the batch under account a1 and returns the number of letters counted as stored. A failure
// is recorded as a test failure and returned as 0, so a caller expecting 0 still fails on an
// error.
std::uint64_t store_batch(test::MailStore& mail, std::int64_t folder,
                          const std::vector<Fetched>& batch) {
    std::vector<ParsedLetter> letters;
    for (const auto& f : batch) letters.push_back(f.letter());
    auto stored = insert_messages(mail.store(), "a1", folder, letters);
    EXPECT_TRUE(stored.ok()) << (stored.ok() ? "" : stored.error().text());
    return stored.ok() ? *stored : 0;
}

// Holds the store's connection until it returns, so it suits tests that are not holding that
// connection themselves. Numbers are joined to text or cast to TEXT in the queries passed here,
// because the result is a list of strings.
std::vector<std::string> rows(test::MailStore& mail, const std::string& sql) {
    auto conn = mail.store().lock();
    auto out = store::collect_string_rows(*conn, sql);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().text());
    return out.ok() ? *out : std::vector<std::string>{};
}

TEST(InsertMessages, StoresEachFolderUidOnceAndCountsWhatIsNew) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    // Uid 7 comes twice with different Message-IDs and subjects: the folder and uid decide what is
    // a duplicate, and the first letter wins. The empty Message-ID of uid 8 does not keep it from
    // being stored.
    const std::vector<Fetched> batch = {
        {.uid = 7, .subject = "Первый вариант письма", .message_id = "a@x"},
        {.uid = 7, .subject = "Второй вариант письма", .message_id = "b@x"},
        {.uid = 8, .message_id = ""},
    };
    EXPECT_EQ(store_batch(mail, inbox, batch), 2u);
    EXPECT_EQ(rows(mail, "SELECT uid || ' ' || subject FROM messages ORDER BY uid"),
              (std::vector<std::string>{"7 Первый вариант письма", "8 Договор поставки"}));
    // Fetching the folder again stores nothing new.
    EXPECT_EQ(store_batch(mail, inbox, batch), 0u);
    // An empty batch is a success that stores nothing.
    EXPECT_EQ(store_batch(mail, inbox, {}), 0u);
    EXPECT_EQ(test::scalar(mail.store(), "SELECT COUNT(*) FROM messages"), 2);
}

// Letters stored with their words split ahead leave an index that SQLite's own
// splitter, in a connection that never heard of split words, finds whole and
// searches; a letter that came without them is indexed the same.
TEST(InsertMessages, WordsSplitAheadLeaveAnIndexAnyReaderAgreesWith) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    std::vector<ParsedLetter> letters;
    for (const Fetched& f : std::vector<Fetched>{
             {.uid = 1, .subject = "Счёт на ОПЛАТУ № 5", .body = "Прошу оплатить счёт до пятницы. Crème brûlée"},
             {.uid = 2, .subject = "Ёлка во дворе", .from = "Пётр <petr@firma.ru>", .body = "Ель и йогурт"},
             {.uid = 3, .subject = "Без разбиения", .body = "оплатить позже"}}) {
        letters.push_back(f.letter());
        // Uid 3 goes in without split words, so one batch exercises both ways of indexing.
        if (f.uid != 3) split_index_words(letters.back());
    }
    // Without this check the test could pass with no words split at all, leaving the prepared path
    // untried.
    ASSERT_FALSE(letters[0].index_words.empty());
    auto stored = insert_messages(mail.store(), "a1", inbox, letters);
    ASSERT_TRUE(stored.ok()) << stored.error().text();

    // A bare SQLite handle on the same file has none of the store's own setup, so it reads the
    // index with what SQLite itself provides.
    sqlite3* plain = nullptr;
    char* failure = nullptr;
    ASSERT_EQ(sqlite3_open_v2(mail.file().c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Rank 1 makes FTS5 compare the index with the content table even when that content is kept
    // outside the index; without it a disagreement between the two could go unnoticed.
    EXPECT_EQ(sqlite3_exec(plain, "INSERT INTO messages_fts (messages_fts, rank) VALUES ('integrity-check', 1)",
                           nullptr, nullptr, &failure),
              SQLITE_OK)
        << (failure ? failure : "");
    sqlite3_free(failure);
    std::string found;
    sqlite3_stmt* stmt = nullptr;
    // Letter 2 can be found only through the upper-case ЙОГУРТ, which must fold to the "йогурт" of
    // its body. Letter 3 matches by "оплатить", and letter 1 by that word or by "creme" from
    // "Crème". The inner ORDER BY fixes the order of the joined ids.
    ASSERT_EQ(sqlite3_prepare_v2(plain,
                                 "SELECT group_concat(rowid, ' ') FROM (SELECT rowid FROM messages_fts WHERE "
                                 "messages_fts MATCH 'оплатить OR creme OR ЙОГУРТ' ORDER BY rowid)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text belongs to the statement and is gone once it is finalized, hence the copy into a
    // string first.
    found = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close_v2(plain);
    EXPECT_EQ(found, "1 2 3");
}

TEST(InsertMessages, LocalCopyTakesTheServerUidAndKeepsItsRow) {
    test::MailStore mail;
    const std::int64_t archive = mail.mailbox("a1", "archive");
    // Uid -1 marks a row known only locally. Its read mark and thread key differ from what a
    // freshly stored letter would bring, so overwriting them would show.
    const std::int64_t moved = mail.add({.role = "archive",
                                         .uid = -1,
                                         .seen = true,
                                         .thread_key = "kept-key",
                                         .message_id = "moved@x"});
    mail.add({.role = "archive", .uid = -2, .message_id = "twin@x"});
    mail.add({.role = "archive", .uid = -3, .message_id = "twin@x"});

    // All four letters count as stored although only one adds a row: uid 40 claims the moved copy,
    // 41 and 42 claim a twin each, and 43 finds no local copy left and is inserted.
    EXPECT_EQ(store_batch(mail, archive,
                          {{.uid = 40, .subject = "Совсем другой текст", .message_id = "moved@x"},
                           {.uid = 41, .message_id = "twin@x"},
                           {.uid = 42, .message_id = "twin@x"},
                           {.uid = 43, .message_id = "twin@x"}}),
              4u);
    auto conn = mail.store().lock();
    auto row = conn->query_row("SELECT uid, seen, thread_key, subject FROM messages WHERE id = ?1",
                               {moved}, [](const store::Row& r) {
                                   return std::to_string(r.integer(0)) + " " +
                                          std::to_string(r.integer(1)) + " " + r.text(2) + " " +
                                          r.text(3);
                               });
    ASSERT_TRUE(row.ok());
    // Only the uid has changed. The subject is still the one the fixture gave the local row, not
    // the subject of the fetched letter.
    EXPECT_EQ(*row, "40 1 kept-key Тема");
    // Two local twins claim two uids; the third letter is a row of its own.
    auto uids =
        store::collect_string_rows(*conn,
                                   "SELECT group_concat(uid, ',') FROM (SELECT uid FROM messages "
                                   "WHERE message_id = 'twin@x' ORDER BY uid)");
    ASSERT_TRUE(uids.ok());
    EXPECT_EQ(uids->front(), "41,42,43");
    // The claims leave no local row behind, so a moved letter does not show up twice.
    EXPECT_EQ(test::scalar(*conn, "SELECT COUNT(*) FROM messages WHERE uid <= 0"), 0);
}

// A letter fetched again (the folder's last uid was not yet saved when the
// program ended) may match a local copy made since; its uid is already a row
// of the folder, so the copy cannot take it. Failing there would fail the
// folder's every synchronisation from then on.
TEST(InsertMessages, ALetterFetchedAgainLeavesALocalCopyAlone) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    mail.add({.uid = 5, .message_id = "again@x"});
    mail.add({.uid = -1, .message_id = "again@x"});
    // Uid 5 is skipped and not counted, and the -1 row keeps its place; uid 6 is the one new
    // letter.
    EXPECT_EQ(store_batch(mail, inbox, {{.uid = 5, .message_id = "again@x"}, {.uid = 6, .message_id = "new@x"}}),
              1u);
    EXPECT_EQ(rows(mail, "SELECT uid || ' ' || message_id FROM messages ORDER BY id"),
              (std::vector<std::string>{"5 again@x", "-1 again@x", "6 new@x"}));
}

TEST(InsertMessages, ALetterStoredUnderUidZeroIsLocalOnlyForTheRestOfTheBatch) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    // The first letter is inserted with uid 0, which makes it a local copy at once; the second has
    // the same Message-ID and takes that row over. Both count, giving 2, yet a single row with uid
    // 50 remains. The search for local copies therefore has to see rows added earlier in the same
    // batch.
    EXPECT_EQ(
        store_batch(mail, inbox,
                    {{.uid = 0, .message_id = "zero@x"}, {.uid = 50, .message_id = "zero@x"}}),
        2u);
    EXPECT_EQ(rows(mail, "SELECT CAST(uid AS TEXT) FROM messages"),
              (std::vector<std::string>{"50"}));
}

TEST(InsertMessages, FailureLeavesNothingOfTheBatch) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    mail.add({.uid = -1, .message_id = "local@x"});
    // The trigger refuses uid 99 alone, so the batch fails at its last letter, when the earlier
    // ones have already been dealt with.
    mail.exec(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.uid = 99 BEGIN SELECT "
        "RAISE(ABORT, 'нет'); "
        "END;");
    // Uid 5 would claim the local copy and uid 6 would be a new row, so a rollback has both an
    // update and an insert to undo.
    std::vector<ParsedLetter> letters = {Fetched{.uid = 5, .message_id = "local@x"}.letter(),
                                         Fetched{.uid = 6, .message_id = "new@x"}.letter(),
                                         Fetched{.uid = 99, .message_id = "refused@x"}.letter()};
    auto stored = insert_messages(mail.store(), "a1", inbox, letters);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().text(), "хранилище: нет");
    // The local row is back at uid -1: the claim was undone together with the insert.
    EXPECT_EQ(rows(mail, "SELECT CAST(uid AS TEXT) FROM messages"),
              (std::vector<std::string>{"-1"}));
}

// Letters are stored in runs, one statement a run; the store must end up
// exactly as when each letter is stored by a call of its own: the same rows,
// ids, thread keys once settled (replies to letters of the same batch,
// subjects that join a conversation of the batch), skipped duplicates, claimed
// local copies, thread totals and full-text index.
std::vector<ParsedLetter> mixed_batch(unsigned seed, int count) {
    // The standard fixes the output of mt19937 for a given seed, and plain remainders are used in
    // place of distributions, whose results differ between libraries. A failing seed therefore
    // gives the same letters everywhere.
    std::mt19937 rng(seed);
    const std::vector<std::string> subjects = {"Договор поставки", "Счёт на оплату за май", "Привет",
                                               "Re: Договор поставки", "Встреча по бюджету", ""};
    const std::vector<std::string> people = {"p1@supplier.ru", "p2@supplier.ru", "boss@corp.ru", "a1@corp.ru"};
    std::vector<ParsedLetter> letters;
    std::int64_t date = 1'750'000'000;
    for (int i = 0; i < count; ++i) {
        ParsedLetter l;
        // One draw from 0 to 19 picks at most one oddity: 0 gives uid 0, 1 repeats the uid of an
        // earlier letter, 2 repeats its Message-ID, 3 gives an empty Message-ID and 4 none. The
        // other values leave an ordinary letter with uid 1000 + i and the id "b<i>@x".
        const unsigned pick = rng() % 20;
        l.uid = pick == 0 ? 0u : pick == 1 && i > 0 ? letters[rng() % letters.size()].uid : 1000u + i;
        if (pick == 2 && i > 0) l.message_id = letters[rng() % letters.size()].message_id;  // claims a uid-0 letter
        else if (pick == 3) l.message_id = "";
        else if (pick != 4) l.message_id = "b" + std::to_string(i) + "@x";
        // About one letter in eight refers to an earlier letter of the batch. If that letter has
        // no Message-ID, no reference is added.
        if (rng() % 8 == 0 && i > 0) {
            const auto& parent = letters[rng() % letters.size()];
            if (parent.message_id) l.refs.push_back(*parent.message_id);
        }
        // The range 0 to 5 must match the six rows s0@x to s5@x that the comparing test seeds;
        // beyond it the reference would name no stored letter.
        if (rng() % 5 == 0) l.refs.push_back("s" + std::to_string(rng() % 6) + "@x");  // a stored letter
        l.subject = subjects[rng() % subjects.size()];
        l.from_addr = people[rng() % people.size()];
        l.from_name = "Имя " + l.from_addr;
        l.to_addrs = people[rng() % people.size()];
        // Dates strictly rise, by an hour or, about once in ten, by 40 days (3,456,000 seconds).
        // No two letters tie on date, and letters sharing a subject lie both close together and
        // far apart.
        date += rng() % 10 == 0 ? 40 * 86400 : 3600;
        l.date = date;
        // Each body contains "оплата", the word the comparing test later searches for, so the
        // search reaches every letter of the batch that was stored as a row.
        l.body_text = "договор " + std::to_string(i) + " счёт оплата";
        l.letter_class = rng() % 4 == 0 ? "" : "person";
        letters.push_back(std::move(l));
    }
    return letters;
}

TEST(InsertMessages, ABatchStoresExactlyWhatItsLettersStoredOneByOneWould) {
    struct Case {
        unsigned seed;
        bool local_copy;  // a local-only row at the start: every letter with an id tries a claim
    };
    // Each seed is a different mix of 160 letters. The last case adds the local copy, so the
    // search for rows to claim is exercised as well.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.seed);
        const auto letters = mixed_batch(c.seed, 160);
        // Index 0 holds the results of the single call and index 1 those of one call per letter,
        // in step with the loop variable below.
        std::vector<std::string> seen[2];
        std::uint64_t counted[2] = {};
        for (int one_by_one = 0; one_by_one < 2; ++one_by_one) {
            // A new store for each pass starts both from the same state, which is what allows row
            // ids to be compared too.
            test::MailStore mail;
            const std::int64_t inbox = mail.mailbox("a1", "inbox");
            // The uids 1000, 1007, up to 1035 coincide with those of ordinary letters 0, 7, up to
            // 35 of the batch, so those letters must be skipped as already stored.
            for (int k = 0; k < 6; ++k)
                mail.add({.uid = 1000 + k * 7,
                          .from_addr = "p1@supplier.ru",
                          .subject = "Договор поставки",
                          .date = 1'749'990'000 + k,
                          .thread_key = "s:договор поставки|s" + std::to_string(k) + "@x",
                          .message_id = "s" + std::to_string(k) + "@x"});
            // An ordinary letter 7 has the id b7@x but also uid 1007, which the seeded row for k =
            // 1 already holds. It is then skipped and cannot claim this copy.
            if (c.local_copy) mail.add({.uid = -1, .message_id = "b7@x"});
            ASSERT_TRUE(prepare_thread_totals(mail.store()).ok());
            if (one_by_one) {
                for (const auto& letter : letters) {
                    auto stored = insert_messages(mail.store(), "a1", inbox, {letter});
                    ASSERT_TRUE(stored.ok()) << stored.error().text();
                    counted[1] += *stored;
                }
            } else {
                auto stored = insert_messages(mail.store(), "a1", inbox, letters);
                ASSERT_TRUE(stored.ok()) << stored.error().text();
                counted[0] = *stored;
            }
            // Keys are compared only after settling; before that the two ways of storing need not
            // agree.
            ASSERT_TRUE(settle_thread_keys(mail.store()).ok());
            // COALESCE is needed because joining NULL with || makes the whole string NULL, which
            // would hide the other columns. The '-' also keeps a missing value apart from an empty
            // one.
            seen[one_by_one] = rows(
                mail,
                "SELECT id || '|' || uid || '|' || COALESCE(message_id, '-') || '|' || COALESCE(thread_key, '-') || '|' || "
                "COALESCE(class, '-') || '|' || from_addr || '|' || snippet FROM messages ORDER BY id");
            for (const auto& row : rows(mail, "SELECT folder || '|' || newest_id || '|' || letters || '|' || unread "
                                              "FROM thread_totals ORDER BY newest_id"))
                seen[one_by_one].push_back("totals " + row);
            for (const auto& row :
                 rows(mail, "SELECT CAST(rowid AS TEXT) FROM messages_fts WHERE messages_fts MATCH 'оплата' "
                            "ORDER BY rowid"))
                seen[one_by_one].push_back("found " + row);
            // FTS5 answers this command with an error when the index is inconsistent, which a
            // search for a single word could miss.
            mail.exec("INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')");
        }
        EXPECT_EQ(counted[0], counted[1]);
        EXPECT_EQ(seen[0], seen[1]);
        // The batch did join letters across it, so the comparison means something.
        EXPECT_GT(std::count_if(seen[0].begin(), seen[0].end(),
                                [](const std::string& r) { return r.starts_with("totals ") && !r.ends_with("|1|1"); }),
                  3);
    }
}

// Letters whose keys depend on a letter stored earlier in the same batch in
// ways their own headers do not show: a letter on the subject of a reply of
// the batch that joined an old stored conversation; a reply naming a letter
// the batch skipped as a (folder, uid) already stored. Batch and one call per
// letter agree.
TEST(InsertMessages, KeysFollowWhatTheEarlierLettersOfTheBatchBecame) {
    // One scenario: a row already in the store, the letters that arrive after it, and the keys
    // expected in uid order once settled.
    struct Case {
        const char* name;
        test::SeedLetter stored;
        std::vector<Fetched> batch;
        std::vector<std::string> keys;  // "uid|thread_key" of the batch's rows
    };
    // Subjects are keyed in lower case.
    const std::string old_key = "s:договор поставки|old@x";
    // In the first case uid 10 joins the old conversation through its reference to old@x, despite
    // its different subject. Uid 11 has no reference and reaches the same key by sharing the
    // subject of uid 10. In the second, dup@x is skipped because uid 20 is taken, so uid 21 refers
    // to a letter that was not stored and gets a key from its own id.
    const std::vector<Case> cases = {
        {"a subject shared with a reply that joined a stored conversation",
         {.uid = 1, .from_addr = "partner@supplier.ru", .to = "a1@corp.ru", .subject = "Договор поставки",
          .date = 1'700'000'000, .thread_key = old_key, .message_id = "old@x"},
         {{.uid = 10, .subject = "Счёт по договору", .message_id = "w@x", .refs = {"old@x"}},
          {.uid = 11, .subject = "Re: Счёт по договору", .date = 1'750'003'600, .message_id = "l@x"}},
         {"10|" + old_key, "11|" + old_key}},
        {"a reply to a skipped letter",
         {.uid = 20, .subject = "Привет", .thread_key = "id:stored@x", .message_id = "stored@x"},
         {{.uid = 20, .subject = "Привет", .message_id = "dup@x"},
          {.uid = 21, .subject = "Привет", .message_id = "r@x", .refs = {"dup@x"}}},
         {"20|id:stored@x", "21|id:r@x"}},
    };
    for (const auto& c : cases) {
        for (const bool one_by_one : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (one_by_one ? ", one by one" : ", as a batch"));
            test::MailStore mail;
            const std::int64_t inbox = mail.mailbox("a1", "inbox");
            mail.add(c.stored);
            if (one_by_one) {
                for (const auto& letter : c.batch) store_batch(mail, inbox, {letter});
            } else {
                store_batch(mail, inbox, c.batch);
            }
            ASSERT_TRUE(settle_thread_keys(mail.store()).ok());
            // The bound of 10 leaves out the seeded uid 1 of the first case but keeps the seeded
            // uid 20 of the second, whose key must not change.
            EXPECT_EQ(rows(mail, "SELECT uid || '|' || thread_key FROM messages WHERE uid >= 10 ORDER BY uid"),
                      c.keys);
        }
    }
}

TEST(InsertMessages, StoresAParsedLetterWithItsThreadClassAndIndex) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    // The letter being answered is already stored, in the sent folder. The reply must find it
    // through its reference and take over its thread key, although the two lie in different
    // folders.
    mail.add({.role = "sent",
              .subject = "Договор поставки",
              .thread_key = "s:договор поставки|offer-1@corp.ru",
              .message_id = "offer-1@corp.ru"});
    const std::string raw = test::letter_fixture("contract_reply.eml");
    // Stops here if the fixture could not be read, before an empty source turns into a confusing
    // parse result.
    ASSERT_FALSE(raw.empty());
    auto parsed = parse_letter(31, raw, false, 0, static_cast<std::int64_t>(raw.size()), true);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    auto stored = insert_messages(mail.store(), "a1", inbox, {*parsed});
    ASSERT_TRUE(stored.ok()) << stored.error().text();
    EXPECT_EQ(*stored, 1u);

    auto conn = mail.store().lock();
    const char* columns[] = {
        "from_name",  "from_addr",   "to_addrs", "cc_addrs",          "subject",     "date",
        "snippet",    "attachments", "seen",     "body_html IS NULL", "full_loaded", "size",
        "thread_key", "refs",        "class",    "message_id"};
    std::string select = "SELECT ";
    // "SELECT " is 7 characters long, so the comma is left out before the first column and added
    // before the others. The cast lets numbers and the IS NULL test be compared as strings.
    for (const char* column : columns)
        select += std::string(select.size() > 7 ? ", " : "") + "CAST(" + column + " AS TEXT)";
    auto row =
        conn->query_row(select + " FROM messages WHERE uid = 31", {}, [](const store::Row& r) {
            std::vector<std::string> v;
            // The bound must equal the number of entries in the column list above, and the
            // expected values follow the same order.
            for (int i = 0; i < 16; ++i) v.push_back(r.text(i));
            return v;
        });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(*row, (std::vector<std::string>{
                        "Анна Смирнова", "anna.smirnova@partner.ru", "a1@corp.ru",
                        "boris@partner.ru", "Re: Договор поставки", "1751448600",
                        "Добрый день! Договор подписали, счёт во вложении.",
                        R"([{"name":"schet.pdf","size":15,"mime":"application/pdf"}])", "0", "1",
                        "1", std::to_string(raw.size()), "s:договор поставки|offer-1@corp.ru",
                        "offer-1@corp.ru", "person", "answer-7@partner.ru"}));
    EXPECT_EQ(test::scalar(
                  *conn, "SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH 'подписали'"),
              1);
}

TEST(InsertMessages, ACutLetterIsStoredWithWhatWasReadAndOtherValuesAsReceived) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    // A fetch limit or a dropped connection ends the source inside the text part.
    const std::string raw = test::letter_fixture("contract_reply.eml");
    // The cut falls at the start of a word, so no multi-byte character is split. The attachment
    // lies beyond it and is lost with the rest of the source.
    const std::string cut = raw.substr(0, raw.find("счёт"));
    auto parsed = parse_letter(32, cut, false, 0, static_cast<std::int64_t>(cut.size()), false);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    // The store keeps an HTML body byte for byte; making it safe to show is the reader's work.
    const std::string html =
        "<p onclick=\"steal()\">Счёт</p><script>alert(1)</script><img src=x onerror=y>";
    // Header values reach SQL only as bound values.
    ParsedLetter with_html =
        Fetched{.uid = 33, .subject = "Счёт'); DROP TABLE messages; --", .message_id = "html'@x"}
            .letter();
    with_html.body_html = html;
    auto stored = insert_messages(mail.store(), "a1", inbox, {*parsed, with_html});
    ASSERT_TRUE(stored.ok()) << stored.error().text();
    EXPECT_EQ(*stored, 2u);
    // The snippet stops at the comma before the missing word, the attachment list is an empty JSON
    // array, and full_loaded is 0 to show that the body is not complete.
    EXPECT_EQ(
        rows(mail,
             "SELECT subject || '|' || snippet || '|' || attachments || '|' || full_loaded "
             "FROM messages WHERE uid = 32"),
        (std::vector<std::string>{"Re: Договор поставки|Добрый день! Договор подписали,|[]|0"}));
    EXPECT_EQ(rows(mail, "SELECT body_html FROM messages WHERE uid = 33"),
              (std::vector<std::string>{html}));
    EXPECT_EQ(rows(mail, "SELECT subject || '|' || message_id FROM messages WHERE uid = 33"),
              (std::vector<std::string>{"Счёт'); DROP TABLE messages; --|html'@x"}));
}

TEST(LetterSnippet, JoinsWordsAndKeeps160Characters) {
    std::string long_body;
    // One repeat shrinks to "строка текста " with 14 characters, so fifty give about 700, well
    // beyond the limit of 160.
    for (int i = 0; i < 50; ++i) long_body += "строка\r\n\tтекста ";
    const std::string snippet = letter_snippet(long_body);
    // The limit counts characters, not bytes: Cyrillic letters take two bytes in UTF-8, so a limit
    // in bytes would keep far less text and could split a letter.
    EXPECT_EQ(text::char_count(snippet), 160u);
    EXPECT_EQ(snippet.find_first_of("\r\n\t"), std::string::npos);
    EXPECT_EQ(snippet.rfind("строка текста строка", 0), 0u);
    // The no-break space and the em space count as whitespace too, so a body made of blanks alone
    // gives an empty snippet.
    EXPECT_EQ(letter_snippet(" \n\u00a0\u2003 "), "");
    EXPECT_EQ(letter_snippet("  Коротко\u00a0и ясно  "), "Коротко и ясно");
}

TEST(StoreFullBody, ReplacesBodiesAndKeepsAStoredCalendar) {
    test::MailStore mail;
    const std::int64_t id =
        mail.add({.subject = "Встреча", .body = "начало", .body_html = "<p>начало</p>"});
    // The calendar is written directly into the row, while the full letter below brings none;
    // replacing the body must not erase it.
    mail.exec("UPDATE messages SET ics = 'BEGIN:VCALENDAR' WHERE id = " + std::to_string(id));
    // The different subject shows that only body data is replaced. The run of spaces shows that
    // the body is kept as received while the snippet is collapsed.
    ParsedLetter full = Fetched{.subject = "Другая тема", .body = "Полный   текст письма"}.letter();
    full.attachments = {{"план.pdf", 10, "application/pdf"}};
    ASSERT_TRUE(store_full_body(mail.store(), id, full).ok());
    // Storing a body for a row that does not exist succeeds without doing anything to the letter
    // checked below.
    ASSERT_TRUE(store_full_body(mail.store(), id + 100, full).ok());

    auto conn = mail.store().lock();
    auto row = conn->query_row(
        "SELECT body_text, body_html IS NULL, attachments, snippet, full_loaded, ics, subject FROM "
        "messages WHERE id "
        "= ?1",
        {id}, [](const store::Row& r) {
            return r.text(0) + "|" + std::to_string(r.integer(1)) + "|" + r.text(2) + "|" +
                   r.text(3) + "|" + std::to_string(r.integer(4)) + "|" + r.text(5) + "|" +
                   r.text(6);
        });
    ASSERT_TRUE(row.ok());
    // The old HTML body is gone because the full letter has none; leaving it would pair the new
    // text with outdated HTML. The calendar and the original subject remain.
    EXPECT_EQ(*row,
              R"(Полный   текст письма|1|[{"name":"план.pdf","size":10,"mime":"application/pdf"}]|)"
              "Полный текст письма|1|BEGIN:VCALENDAR|Встреча");
    // The word occurs in the new body and not in the old one, so a match proves that the full-text
    // index followed the update.
    EXPECT_EQ(
        test::scalar(*conn, "SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH 'полный'"),
        1);
}

}  // namespace
}  // namespace vrk::mail
