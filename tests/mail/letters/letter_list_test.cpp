// The message query behind every letter list: which letters a folder, a thread,
// a sender, a recipient or a search lists, how threads are counted, and the two
// plain entry points over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/mail/letters/letter_list.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/mail/statement_plans.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;
using test::SeedLetter;

// Seeds a small store for each test, sends a query through the same path the lists use and
// compares the ids that come back, which shows both the choice of letters and their order. Most
// queries are written as JSON, so the reading of the record is exercised along with the SQL; the
// last test looks at that reading alone. One test inspects the query plans instead of the results.
// Expected lists are newest first unless the query sorts otherwise, with the higher id first among
// equal dates.
std::vector<std::int64_t> ids_of(const std::vector<MessageSummary>& items) {
    std::vector<std::int64_t> ids;
    for (const auto& s : items) ids.push_back(s.id);
    return ids;
}

// A failed query is recorded and gives an empty page, so the caller's next checks fail instead of
// reading a missing value.
MessagePage run(MailStore& mail, const MessageQuery& q) {
    auto page = query_messages(mail.store(), q);
    EXPECT_TRUE(page.ok()) << page.error().text();
    return page.ok() ? *page : MessagePage{};
}

// Text that is refused is recorded as a failure and gives the default query, so this helper suits
// only JSON that must be accepted.
MessageQuery parsed(const std::string& json) {
    auto q = MessageQuery::from_json(json);
    EXPECT_TRUE(q.ok()) << json << ": " << q.error().text();
    return q.ok() ? *q : MessageQuery{};
}

TEST(LetterList, EmptyQueryListsThe200NewestLettersNotBeingMoved) {
    MailStore mail;
    const char* roles[] = {"inbox", "sent", "trash", "junk", "shared:box@corp.ru"};
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 250; ++i) {
        SeedLetter l;
        l.account = i % 2 ? "a1" : "a2";
        l.role = roles[i % 5];
        // Integer division: letters 248 and 249 both get 1124.
        l.date = 1000 + i / 2;  // pairs share a date: the higher id comes first
        l.seen = i % 3 == 0;
        ids.push_back(mail.add(l));
    }
    // By date this would be the first row; its absence shows that a letter on its way to another
    // folder is left out when no folder is asked for.
    mail.add({.date = 99999, .pending = "trash"});

    auto page = run(mail, parsed("{}"));
    // The total counts all matching letters, not the 200 on the page.
    EXPECT_EQ(page.total, 250);
    ASSERT_EQ(page.items.size(), 200u);
    // Dates never fall and ids rise as letters are added, so the reversed insertion order is the
    // expected list: letter 249 down to letter 50.
    std::vector<std::int64_t> newest(ids.rbegin(), ids.rbegin() + 200);
    EXPECT_EQ(ids_of(page.items), newest);
    for (const auto& s : page.items) {
        // Without threads each row stands for itself, so the counts describe that one letter.
        EXPECT_EQ(s.thread_count, 1);
        EXPECT_EQ(s.thread_unread, s.seen ? 0 : 1);
    }
}

// A thread is an account together with a key, and letters without a key stand alone. The folder
// condition applies before grouping: the sent letter of date 300 neither leads the thread nor adds
// to its count, so the newest row is the letter of 200 with a count of 2.
TEST(LetterList, ThreadsGiveOneRowPerThreadCountingOnlyMatchingLetters) {
    MailStore mail;
    const auto older = mail.add({.date = 100, .seen = true, .thread_key = "t1"});
    const auto newer = mail.add({.date = 200, .seen = false, .thread_key = "t1"});
    mail.add({.role = "sent", .date = 300, .thread_key = "t1"});          // fails the folder condition
    mail.add({.account = "a2", .date = 150, .thread_key = "t1"});         // same key, other account
    const auto lone1 = mail.add({.date = 50});                            // no key: threads of their own
    const auto lone2 = mail.add({.date = 60});

    auto page = run(mail, parsed(R"({"folder":"inbox","threads":true})"));
    EXPECT_EQ(page.total, 4);
    ASSERT_EQ(page.items.size(), 4u);
    EXPECT_EQ(page.items[0].id, newer);
    EXPECT_EQ(page.items[0].thread_count, 2);
    EXPECT_EQ(page.items[0].thread_unread, 1);
    EXPECT_EQ(page.items[0].thread_key, "t1");
    EXPECT_EQ(page.items[1].account_id, "a2");
    EXPECT_EQ(page.items[1].thread_count, 1);
    EXPECT_EQ(ids_of(page.items), (std::vector<std::int64_t>{newer, page.items[1].id, lone2, lone1}));
    // A lone letter reports an empty key; whatever sets it apart in the grouping does not show in
    // the result.
    EXPECT_EQ(page.items[3].thread_key, "");
    EXPECT_NE(older, newer);

    // Limit and offset count threads, not letters: the second page starts at the third thread, and
    // the total stays 4.
    auto second = run(mail, parsed(R"({"folder":"inbox","threads":true,"limit":2,"offset":2})"));
    EXPECT_EQ(second.total, 4);
    EXPECT_EQ(ids_of(second.items), (std::vector<std::int64_t>{lone2, lone1}));
}

// The unread condition also applies before grouping. The read letter of date 500 is in t1, yet the
// row shows the unread letter of 200, and the count is 2, not 3.
TEST(LetterList, UnreadThreadsShowTheirNewestUnreadLetterAndCountOnlyUnreadOnes) {
    MailStore mail;
    const auto read_newest = mail.add({.date = 500, .seen = true, .thread_key = "t1"});
    const auto unread_older = mail.add({.date = 100, .thread_key = "t1"});
    const auto unread_newer = mail.add({.date = 200, .thread_key = "t1"});
    mail.add({.role = "sent", .date = 900, .thread_key = "t1"});         // another folder: not counted
    mail.add({.date = 950, .thread_key = "t1", .pending = "archive"});    // being moved out: not counted
    // A letter counts in the folder it is moving to, so this one is in the inbox although its role
    // is still "sent".
    const auto moved_in = mail.add({.role = "sent", .date = 300, .thread_key = "t2", .pending = "inbox"});
    mail.add({.date = 400, .seen = true, .thread_key = "t3"});            // nothing unread: no row
    const auto lone = mail.add({.date = 250});
    const auto t4_first = mail.add({.date = 250, .thread_key = "t4"});
    const auto t4_newest = mail.add({.date = 250, .thread_key = "t4"});

    auto page = run(mail, parsed(R"({"folder":"inbox","threads":true,"filter":"unread"})"));
    EXPECT_EQ(page.total, 4);
    // t4's two letters share a date: the higher id is its newest.
    EXPECT_EQ(ids_of(page.items), (std::vector<std::int64_t>{moved_in, t4_newest, lone, unread_newer}));
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    for (const auto& s : page.items) counts.emplace_back(s.thread_count, s.thread_unread);
    EXPECT_EQ(counts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {2, 2}, {1, 1}, {2, 2}}));

    // The whole order is reversed, ties included: unread_newer, lone, t4_newest, moved_in.
    // Skipping one and taking two gives the middle pair.
    auto oldest_first = run(mail, parsed(R"({"folder":"inbox","threads":true,"filter":"unread","sort":"date_asc",)"
                                         R"("limit":2,"offset":1})"));
    EXPECT_EQ(oldest_first.total, 4);
    EXPECT_EQ(ids_of(oldest_first.items), (std::vector<std::int64_t>{lone, t4_newest}));

    auto letters = run(mail, parsed(R"({"folder":"inbox","filter":"unread"})"));
    // Both letters of t1, both of t4, moved_in and lone. Without the filter the read letters of t1
    // and t3 join them, which makes 8.
    EXPECT_EQ(letters.total, 6);
    EXPECT_EQ(run(mail, parsed(R"({"folder":"inbox"})")).total, 8);
    EXPECT_NE(read_newest, unread_older);
    EXPECT_NE(t4_first, t4_newest);
}

// Checks how SQLite would run the statements, not what they return, so a change that keeps the
// results but loses an index fails here. The limits hold for the six listed queries; searches and
// other conditions are not covered.
TEST(LetterList, PlainFolderListsReadIndexesAndNeverPassOverEveryLetter) {
    MailStore mail;
    for (int i = 0; i < 40; ++i)
        mail.add({.account = i % 3 ? "a1" : "a2", .role = i % 4 ? "inbox" : "sent", .date = 1000 + i,
                  .seen = i % 2 == 0, .thread_key = "t" + std::to_string(i % 7)});
    for (const char* json :
         {R"({"folder":"inbox","threads":true})", R"({"folder":"inbox","threads":true,"sort":"date_asc"})",
          R"({"folder":"inbox","threads":true,"filter":"unread"})",
          R"({"folder":"inbox","threads":true,"filter":"unread","sort":"date_asc","accountId":"a2"})",
          R"({"folder":"inbox","threads":false})", R"({"folder":"inbox","threads":false,"filter":"unread"})"}) {
        for (const auto& [sql, lines] : test::statement_plans(mail, [&] { run(mail, parsed(json)); })) {
            std::string plan;
            for (const auto& line : lines) plan += "\n  " + line;
            // The statement with a LIMIT fetches the page and the others count. The two have
            // different allowances below.
            const bool page = sql.find("LIMIT") != std::string::npos;
            int sorts = 0;
            for (const auto& line : lines) {
                // The page may walk the letters in list order, which stops at its
                // end, and read its own rows `p`; a count scans nothing, as any
                // other pass over the letters or a folder's threads reads them all.
                const bool walk = page && line.find("messages_by_list_order") != std::string::npos;
                EXPECT_FALSE(line.starts_with("SCAN") && !walk && !(page && line == "SCAN p")) << json << plan;
                // SQLite reports a temporary B-tree when no index supplies the order and it has to
                // sort or group the rows itself.
                sorts += line.find("TEMP B-TREE") != std::string::npos ? 1 : 0;
            }
            // Only the page's own rows are put in order.
            EXPECT_LE(sorts, page ? 1 : 0) << json << plan;
        }
    }
}

// For a letter in a shared box the target is a folder of that same box, not of the user's own
// mailbox. With the move to "inbox" it is listed under the bare box name, and with the move to
// "archive" under the name with ":archive".
TEST(LetterList, LettersBeingMovedCountInTheirTargetFolder) {
    MailStore mail;
    const auto moving = mail.add({.role = "sent", .pending = "trash"});
    const auto staying = mail.add({.role = "sent"});
    const auto shared_in = mail.add({.role = "shared:box@corp.ru:sent", .pending = "inbox"});
    const auto shared_arch = mail.add({.role = "shared:box@corp.ru", .pending = "archive"});

    EXPECT_EQ(ids_of(run(mail, parsed(R"({"folder":"trash"})")).items), std::vector<std::int64_t>{moving});
    EXPECT_EQ(ids_of(run(mail, parsed(R"({"folder":"sent"})")).items), std::vector<std::int64_t>{staying});
    EXPECT_EQ(ids_of(run(mail, parsed(R"({"folder":"shared:box@corp.ru"})")).items),
              std::vector<std::int64_t>{shared_in});
    EXPECT_EQ(ids_of(run(mail, parsed(R"({"folder":"shared:box@corp.ru:archive"})")).items),
              std::vector<std::int64_t>{shared_arch});
    // The letter has already left its old folder for the list, although its stored role still
    // names it.
    EXPECT_TRUE(run(mail, parsed(R"({"folder":"shared:box@corp.ru:sent"})")).items.empty());
}

TEST(LetterList, SenderAndRecipientMatchWholeAddresses) {
    MailStore mail;
    // The address stands in the middle of the Cc list with capitals and uneven spaces, and has to
    // be found all the same.
    const auto cc_listed = mail.add({.to = "boss@corp.ru", .cc = "x@corp.ru,  Ivan@Corp.RU , y@corp.ru"});
    mail.add({.to = "big.ivan@corp.ru"});                   // merely ends with the address
    const auto underscore = mail.add({.to = "a_b@corp.ru"});
    mail.add({.to = "axb@corp.ru"});                        // "_" must not stand for any character
    const auto lower_sender = mail.add({.from_addr = "petrov@corp.ru"});
    mail.add({.from_addr = "Petrov@corp.ru"});             // stored with a capital: not matched

    struct Case {
        const char* query;
        std::vector<std::int64_t> expected;
    };
    // The requested address is trimmed and lowercased. Recipients are compared without regard to
    // case, but the stored sender is taken as it is, which is why only the lowercase petrov is
    // listed. "%" and "_" stand for themselves: if "%" were a wildcard, its query would list every
    // letter.
    const std::vector<Case> cases = {
        {R"({"recipient":"  IVAN@corp.ru "})", {cc_listed}},
        {R"({"recipient":"a_b@corp.ru"})", {underscore}},
        {R"({"recipient":"a%b@corp.ru"})", {}},
        {R"({"recipient":"%"})", {}},
        {R"({"sender":" PETROV@Corp.ru\t"})", {lower_sender}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids_of(run(mail, parsed(c.query)).items), c.expected) << c.query;
}

// Words match from their start, so "отч" finds both "Отчёт" and "отчёта".
TEST(LetterList, FullTextSearchNeedsEveryWordAsAPrefix) {
    MailStore mail;
    const auto both = mail.add({.subject = "Отчёт по e-mail рассылке", .date = 10});
    const auto one = mail.add({.subject = "Почта: email", .body = "нет отчёта", .date = 20});
    const auto other = mail.add({.subject = "Счёт", .date = 30});

    // The second letter has "отчёта" and "email", but "email" does not satisfy "e-mail": the part
    // "mail" begins no word there.
    EXPECT_EQ(ids_of(run(mail, parsed(R"({"text":"отчёт e-mail"})")).items), std::vector<std::int64_t>{both});
    EXPECT_EQ(ids_of(run(mail, parsed(R"({"text":"отч"})")).items), (std::vector<std::int64_t>{one, both}));
    auto punctuation = run(mail, parsed(R"({"text":" ,.- !"})"));
    // A request with no word in it sets no text condition, so all three letters are listed.
    // search_messages treats the same input differently and returns nothing.
    EXPECT_EQ(punctuation.total, 3);
    EXPECT_EQ(ids_of(punctuation.items), (std::vector<std::int64_t>{other, one, both}));
    // A quote in the request is a separator, never a way out of the search syntax.
    EXPECT_EQ(ids_of(run(mail, parsed(R"({"text":"\"счёт\" OR"})")).items), std::vector<std::int64_t>{});
}

TEST(LetterList, ListConditionsFromTheQuery) {
    MailStore mail;
    // The apostrophes in the account and the thread key check that such values reach the statement
    // unchanged.
    const auto a = mail.add({.account = "o'neil", .from_name = "Яков", .date = 100, .seen = true,
                             .attachments = R"([{"name":"a.pdf","size":1,"mime":"application/pdf"}])",
                             .thread_key = "k'1"});
    const auto b = mail.add({.account = "a1", .from_name = "анна", .date = 200, .thread_key = "k2"});
    const auto c = mail.add({.account = "a2", .from_addr = "Boris@corp.ru", .date = 300, .seen = true});
    mail.add_alert(c, "open", test::kChangePayload);
    // This alert is no longer open, so the alerts filter must pass over the letter.
    mail.add_alert(b, "verified", test::kChangePayload);
    const std::string with_ids = "{\"ids\":[" + std::to_string(c) + "," + std::to_string(a) + "]}";

    struct Case {
        std::string query;
        std::vector<std::int64_t> expected;
    };
    // Empty values differ in meaning: an empty accountIds or threadKey sets no condition, while an
    // empty ids list matches nothing. dateFrom includes its bound and dateTo does not: with 200
    // the letter of date 200 is in the first list and missing from the second. In the sort by
    // sender the Latin address comes first, and capital "Я" precedes small "а" by code point. A
    // limit of -1 means no limit, and the offset still applies.
    const std::vector<Case> cases = {
        {R"({"accountId":"a1"})", {b}},
        {R"({"accountIds":["o'neil","a2"]})", {c, a}},
        {R"({"accountIds":[]})", {c, b, a}},
        {R"({"threadKey":"k'1"})", {a}},
        {R"({"threadKey":""})", {c, b, a}},
        {with_ids, {c, a}},
        {R"({"ids":[]})", {}},
        {R"({"dateFrom":200})", {c, b}},
        {R"({"dateTo":200})", {a}},
        {R"({"filter":"unread"})", {b}},
        {R"({"filter":"attachments"})", {a}},
        {R"({"filter":"alerts"})", {c}},
        {R"({"sort":"date_asc"})", {a, b, c}},
        {R"({"sort":"sender"})", {c, a, b}},  // boris@…, Яков, анна: lower() folds ASCII only
        {R"({"limit":1,"offset":1})", {b}},
        {R"({"limit":-1,"offset":1})", {b, a}},
    };
    for (const auto& c : cases) {
        auto page = run(mail, parsed(c.query));
        EXPECT_EQ(ids_of(page.items), c.expected) << c.query;
    }
    EXPECT_EQ(run(mail, parsed(R"({"ids":[]})")).total, 0);
    // The limit cuts the page but not the total.
    EXPECT_EQ(run(mail, parsed(R"({"limit":1})")).total, 3);

    // `auto` copies the row out of the temporary page; a reference would dangle after this
    // statement.
    auto tagged = run(mail, parsed(R"({"filter":"alerts"})")).items.at(0);
    ASSERT_EQ(tagged.tags.size(), 1u);
    EXPECT_EQ(tagged.tags[0].label, "Реквизиты изменились");
}

TEST(LetterList, ShownSenderNameFallsBackToTheDirectory) {
    MailStore mail;
    mail.exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES "
              "('ivanov@corp.ru', 'a1', 'person', 'Иванов Иван', 0), ('nobody@corp.ru', 'a1', 'person', '', 0)");
    struct Case {
        const char* name;
        const char* addr;
        const char* shown;
    };
    // A real name in the letter wins over the directory. A name that only repeats the address or
    // the part before "@" counts as none, in whatever case, and the directory is also searched
    // without regard to case. If the directory has no name to offer, the letter's own stays:
    // "nobody" is kept, and an unknown sender without a name stays empty.
    const std::vector<Case> cases = {
        {"Пётр", "ivanov@corp.ru", "Пётр"},
        {"IVANOV", "Ivanov@corp.ru", "Иванов Иван"},
        {"", "ivanov@corp.ru", "Иванов Иван"},
        {"ivanov@corp.ru", "ivanov@corp.ru", "Иванов Иван"},
        {"nobody", "nobody@corp.ru", "nobody"},
        {"", "stranger@corp.ru", ""},
    };
    for (const auto& c : cases) {
        const auto id = mail.add({.from_name = c.name, .from_addr = c.addr});
        MessageQuery q;
        // Asking by id keeps the letters of earlier cases out of the result.
        q.ids = std::vector<std::int64_t>{id};
        EXPECT_EQ(run(mail, q).items.at(0).from_name, c.shown) << c.name << " <" << c.addr << ">";
    }
}

TEST(LetterList, SearchAndPlainListAreShortcuts) {
    MailStore mail;
    const auto in_junk = mail.add({.account = "a1", .role = "junk", .subject = "Договор", .date = 10});
    const auto in_trash = mail.add({.account = "a2", .role = "trash", .subject = "договор", .date = 20});
    mail.add({.account = "a2", .subject = "Договор", .date = 30, .pending = "archive"});
    const auto plain = mail.add({.account = "a2", .subject = "Привет", .date = 40});

    // The search spans accounts and folders, junk and trash included, and ignores case. The letter
    // of date 30 has the word too but is being moved, so it is left out.
    auto found = search_messages(mail.store(), "договор", 10);
    ASSERT_TRUE(found.ok()) << found.error().text();
    EXPECT_EQ(ids_of(*found), (std::vector<std::int64_t>{in_trash, in_junk}));
    auto first = search_messages(mail.store(), "договор", 1);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(ids_of(*first), std::vector<std::int64_t>{in_trash});

    auto all = list_messages(mail.store(), std::nullopt, 10, 0);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(ids_of(*all), (std::vector<std::int64_t>{plain, in_trash, in_junk}));
    // Account a2 lists the letters of 40 and 20; the offset skips the first.
    auto one_account = list_messages(mail.store(), std::string("a2"), 10, 1);
    ASSERT_TRUE(one_account.ok());
    EXPECT_EQ(ids_of(*one_account), std::vector<std::int64_t>{in_trash});

    // Without a word to look for, the store is not asked at all.
    mail.exec("DROP TABLE messages");
    auto nothing = search_messages(mail.store(), " -- ?! ", 10);
    ASSERT_TRUE(nothing.ok());
    EXPECT_TRUE(nothing->empty());
    // The counterpart to the empty search: with a word, the missing table shows up as a storage
    // error, so the success above came without a query.
    auto broken = search_messages(mail.store(), "договор", 10);
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().text().starts_with("хранилище: ")) << broken.error().text();
}

TEST(MessageQueryRecord, ReadsWhatTheFrontEndSends) {
    // Unknown keys are skipped, null leaves an optional field unset, and a filter may come as an
    // object with its name as the key. A negative limit is read as it stands.
    auto full = MessageQuery::from_json(
        R"({"accountId":null,"folder":"inbox","threads":true,"filter":{"unread":null},"sort":"sender",)"
        R"("limit":-5,"ids":[1,-2],"accountIds":["a"],"threadKey":"k","unknown":{"x":[1.5]}})");
    ASSERT_TRUE(full.ok()) << full.error().text();
    EXPECT_FALSE(full->account_id);
    EXPECT_EQ(full->folder, "inbox");
    EXPECT_TRUE(full->threads);
    EXPECT_EQ(full->filter, Filter::Unread);
    EXPECT_EQ(full->sort, Sort::Sender);
    EXPECT_EQ(full->limit, -5);
    EXPECT_EQ(full->ids, (std::vector<std::int64_t>{1, -2}));

    // The record may also come as an array in field order. Fields beyond the end of the array keep
    // their defaults, here the sort by date, newest first.
    auto positional = MessageQuery::from_json(R"(["a1","sent",false,null,null,"отчёт","alerts"])");
    ASSERT_TRUE(positional.ok()) << positional.error().text();
    EXPECT_EQ(positional->account_id, "a1");
    EXPECT_EQ(positional->text, "отчёт");
    EXPECT_EQ(positional->filter, Filter::Alerts);
    EXPECT_EQ(positional->sort, Sort::DateDesc);

    struct Case {
        const char* json;
        const char* says;
    };
    // Null is refused where a field is not optional, and a repeated key is an error instead of the
    // last one winning. The dateFrom value is one above the largest 64-bit signed integer, so it
    // is refused and not wrapped. The last case is an array of 16 elements, more than the record
    // takes.
    const std::vector<Case> refused = {
        {R"({"threads":null})", "threads"},
        {R"({"sort":null})", "sort"},
        {R"({"filter":"new"})", "unknown variant `new`"},
        {R"({"limit":2.5})", "limit"},
        {R"({"dateFrom":9223372036854775808})", "dateFrom"},
        {R"({"accountIds":["a",1]})", "accountIds"},
        {R"({"folder":"a","folder":"b"})", "folder"},
        {R"([null,null,false,null,null,null,"all","date_desc",1,0,null,null,null,null,null,null])", "fewer elements"},
    };
    for (const auto& c : refused) {
        auto q = MessageQuery::from_json(c.json);
        ASSERT_FALSE(q.ok()) << c.json;
        EXPECT_TRUE(q.error().text().starts_with("json: ")) << q.error().text();
        // The message has to name the field or value at fault, not just say that the reading
        // failed.
        EXPECT_NE(q.error().text().find(c.says), std::string::npos) << q.error().text();
    }
}

}  // namespace
}  // namespace vrk::mail
