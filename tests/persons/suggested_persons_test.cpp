// Suggested persons: which contacts come forward, in which order, folded into
// one entry per named person, and what the mailbox choice and the limit do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/persons/suggested_persons.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::persons {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kRecent = kNow - 1000;
// This is 365 days in seconds. A contact last seen exactly that long ago already counts as old.
constexpr std::int64_t kYear = 31'536'000;

// One entry in a line: name, addresses, received/sent/last, role, org, scope, line.
std::string shown(const PersonListEntry& e) {
    std::string emails;
    for (const auto& email : e.emails) emails += (emails.empty() ? "" : ",") + email;
    // The time is written relative to kRecent, so a recent contact shows 0 and one that never
    // exchanged a letter shows -kRecent.
    return e.name + " | " + emails + " | " + std::to_string(e.received) + "/" + std::to_string(e.sent) + "/" +
           std::to_string(e.last_at - kRecent) + " | " + e.role + " | " + e.org + " | " + e.scope + " | " + e.line;
}

class SuggestedPersons : public test::PersonsStore {
protected:
    std::vector<std::string> suggested(const std::vector<std::string>& accounts, std::size_t limit = 1000) {
        auto entries = suggested_persons(store(), accounts, limit, kNow);
        EXPECT_TRUE(entries.ok()) << entries.error().text();
        std::vector<std::string> lines;
        if (entries.ok())
            for (const auto& e : *entries) lines.push_back(shown(e));
        return lines;
    }
};

TEST_F(SuggestedPersons, ContactsTheUserWritesToOrKeepsOneEntryPerNamedPerson) {
    account("a1", "me@corp.ru");
    directory("colleague@corp.ru", "person", "Ирина Смирнова", "colleague@corp.ru");
    directory("svc@corp.ru", "service", "Бухгалтерия", "");
    exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'В Досье', 0, 0);"
         "INSERT INTO person_emails (email, person_id) VALUES ('dossier@client.ru', 1);"
         "INSERT INTO dossier_members (person_id, account_id) VALUES (1, 'a1');"
         "INSERT INTO person_hidden (email, at) VALUES ('hidden@client.ru', 0);"
         "INSERT INTO book (account_id, email, name) VALUES ('a1', 'book@client.ru', 'Из Книги'), "
         "('a1', 'noreply@shop.ru', 'Магазин'), ('a1', 'svc@corp.ru', ''), ('a1', 'old@client.ru', '');");

    // This row and the next fold into one entry, since letter case and the doubled blank in the
    // name are ignored. The figures are added, 5 + 1 received and 10 + 2 sent, and the later time
    // is kept, 50 after kRecent.
    contact("anna@client.ru", "Анна Петрова", 5, 10, kRecent, "Главный бухгалтер", "ООО Клиент");
    contact("anna.p@gmail.com", "анна  петрова", 1, 2, kRecent + 50);  // the same person at home
    // Role and organisation both come out blank for this contact: the title begins with "Тема:"
    // and the organisation only repeats the domain of the address.
    contact("boris@client.ru", "Борис", 0, 8, kRecent, "Тема: счёт", "client.ru");
    contact("boris@home.ru", "Борис", 0, 1, kRecent);  // one word names nobody in particular
    // A blank name is replaced by the part of the address before the @.
    contact("noname@client.ru", "  ", 0, 4, kRecent);
    contact("new@corp.ru", "Новый Сотрудник", 0, 1, kRecent);  // on the organisation's domain
    contact("book@client.ru", "Из Книги", 0, 0, 0);
    contact("quiet@client.ru", "Молчун", 50, 0, kRecent);          // never written to
    contact("stale@client.ru", "Давний Знакомый", 0, 9, kNow - kYear);  // not for a year
    contact("old@client.ru", "Давний Из Книги", 0, 9, kNow - kYear);    // but in a book
    contact("hidden@client.ru", "Скрытый", 0, 20, kRecent);
    contact("me@corp.ru", "Я", 0, 30, kRecent);
    contact("colleague@corp.ru", "Ирина Смирнова", 0, 5, kRecent);
    contact("irina@home.ru", "ирина смирнова", 0, 3, kRecent);  // the colleague's name at another address
    contact("svc@corp.ru", "", 3, 0, kRecent);
    contact("noreply@shop.ru", "Магазин", 0, 0, 0);
    contact("dossier@client.ru", "В Досье", 0, 7, kRecent);

    EXPECT_EQ(suggested({}), (std::vector<std::string>{
                                 "Анна Петрова | anna@client.ru,anna.p@gmail.com | 6/12/50 | Главный бухгалтер | "
                                 "ООО Клиент | external | Главный бухгалтер, ООО Клиент",
                                 "Давний Из Книги | old@client.ru | 0/9/" + std::to_string(kNow - kYear - kRecent) +
                                     " |  |  | external | ",
                                 "Борис | boris@client.ru | 0/8/0 |  |  | external | ",
                                 "noname | noname@client.ru | 0/4/0 |  |  | external | ",
                                 "Борис | boris@home.ru | 0/1/0 |  |  | external | ",
                                 "Новый Сотрудник | new@corp.ru | 0/1/0 |  |  | org | ",
                                 "Из Книги | book@client.ru | 0/0/" + std::to_string(-kRecent) + " |  |  | external | ",
                             }));
}

TEST_F(SuggestedPersons, NamedMailboxesKeepToTheirCorrespondentsAndMainAddresses) {
    account("a1", "me@corp.ru");
    account("a2", "me@gmail.com");
    directory("main@partner.ru", "person", "Пётр", "main@partner.ru");
    directory("old.alias@partner.ru", "person", "Пётр", "main@partner.ru");
    test::SeedLetter to_alias;
    to_alias.from_addr = "me@corp.ru";
    to_alias.to = "Old.Alias@partner.ru";
    add(to_alias);
    contact("old.alias@partner.ru", "Пётр", 0, 6, kRecent);
    contact("main@partner.ru", "Пётр", 0, 2, kRecent);  // already listed through its alias
    contact("stranger@other.ru", "Незнакомец", 0, 5, kRecent);

    // The entry has the main address but the figures of the alias: 6 letters sent and not 8,
    // because the contact row of the main address is skipped, not added.
    EXPECT_EQ(suggested({"a1"}), (std::vector<std::string>{"Пётр | main@partner.ru | 0/6/0 |  |  | external | "}));
    // A mailbox that never exchanged letters with anyone suggests nobody.
    EXPECT_TRUE(suggested({"a2"}).empty());
    // With no mailbox named every contact may come forward; directory persons
    // are then all colleagues and stay out.
    EXPECT_EQ(suggested({}), (std::vector<std::string>{"Незнакомец | stranger@other.ru | 0/5/0 |  |  | external | "}));
}

TEST_F(SuggestedPersons, AnUnreadableDirectoryLeavesTheIndexEmpty) {
    account("a1", "me@corp.ru");
    // The name is a blob where text is expected, so the directory cannot be read. The call still
    // succeeds, but on an empty index: the colleague is not recognised and even corp.ru is unknown
    // as the organisation's domain, which makes the scope external.
    exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES ('colleague@corp.ru', 'a1', "
         "'person', X'41', 0)");
    contact("colleague@corp.ru", "Ирина", 0, 5, kRecent);
    EXPECT_EQ(suggested({}), (std::vector<std::string>{"Ирина | colleague@corp.ru | 0/5/0 |  |  | external | "}));
}

TEST_F(SuggestedPersons, TheLimitEndsTheList) {
    account("a1", "me@corp.ru");
    // The 1200 contacts share a name of one word, which is never folded. With a full name they
    // would merge into one entry and the limit would not be reached.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
         "INSERT INTO contacts (email, name, sent, last_at) SELECT 'c' || i || '@client.ru', 'Клиент', 1, " +
         std::to_string(kRecent) + " FROM n");
    auto entries = suggested_persons(store(), {}, kSuggestedPersonsLimit, kNow);
    ASSERT_TRUE(entries.ok());
    EXPECT_EQ(entries->size(), 1000u);
    EXPECT_EQ(suggested({}, 3).size(), 3u);
}

}  // namespace
}  // namespace vrk::persons
